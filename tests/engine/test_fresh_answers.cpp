// Every answer depends on the held transaction and the call alone. Each case runs in a process of its own twice:
// alone, as in a fresh process, and after other transactions of both encodings (with and without a content
// summary) were read, edited and rendered, its last step then given twice where it is a query or a render. The
// two transcripts of every answer, message (standard error included), written byte and picture must be equal.
// Likewise a refused call leaves nothing: the steps after it answer as the same steps without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock_text.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "render/render_fixtures.h"
#include "xml/xml_builder.h"

namespace {

using nisttest::FixedRecord;
using nisttest::TaggedRecord;
using nisttest::TaggedRecordWithData;
using nisttest::Transaction;
using xmltest::El;
using xmltest::Package;
using xmltest::Summary;

// ---- The transcript of one run ----

struct Transcript {
  std::string text;

  void Line(const std::string &line) {
    text += nisttest::WithoutClock(line);
    text += '\n';
  }
  void Answer(const std::string &call, int64_t result) {
    Line(call + " = " + std::to_string(result) + " | " + ReadCorvaneLastErrorMessage());
  }
  void Answer(const std::string &call, const char *result) {
    Line(call + " = " + (result ? "\"" + std::string(result) + "\"" : std::string("nil")) + " | " +
         ReadCorvaneLastErrorMessage());
  }
  // The held transaction's bytes, in hex.
  void Bytes() {
    const int32_t size = ReadSizeOfNISTByteArray();
    const uint8_t *data = ReadNISTByteArray();
    const std::string bytes = nisttest::WithoutClock(data ? std::string(data, data + size) : std::string());
    std::string hex;
    static const char *digits = "0123456789abcdef";
    for (const char c : bytes) {
      hex += digits[static_cast<uint8_t>(c) >> 4];
      hex += digits[static_cast<uint8_t>(c) & 15];
    }
    text += "bytes " + std::to_string(size) + " " + hex + "\n";
  }
  // A picture: the answer, its size and a checksum of its planes, and the message.
  void Render(int type, int idc) {
    int32_t w = -1, h = -1;
    uint8_t *data = nullptr;
    const int32_t ok = CreateImageFromRecordBinaryField(type, idc, &w, &h, &data);
    uint64_t sum = 1469598103934665603ull;
    for (int64_t i = 0; ok && data && i < int64_t{3} * w * h; ++i) sum = (sum ^ data[i]) * 1099511628211ull;
    Answer("render " + std::to_string(type) + "/" + std::to_string(idc) + " " + std::to_string(w) + "x" +
               std::to_string(h) + " #" + std::to_string(sum),
           ok);
  }
  // What the readers answer for every record held: types, counts, IDCs, every field with its mnemonic, the
  // binary data's size and the pictures.
  void Records() {
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99}) {
      const int32_t count = ReadNumberOfRecords(type);
      if (count <= 0) continue;
      Answer("records " + std::to_string(type), count);
      for (int32_t i = 1; i <= count; ++i) {
        const int32_t idc = ReadIDCofRecord(type, i);
        Answer("idc " + std::to_string(type) + "[" + std::to_string(i) + "]", idc);
        Answer("fields " + std::to_string(type) + "/" + std::to_string(idc), ReadRecordExportedTxtFields(type, idc));
        Answer("name " + std::to_string(type) + "/" + std::to_string(idc) + ".2", ReadRecordTxtFieldName(type, idc, 2));
        Answer("data " + std::to_string(type) + "/" + std::to_string(idc), ReadSizeOfRecordBinaryField(type, idc));
        Answer("data held " + std::to_string(type) + "/" + std::to_string(idc), ReadRecordBinaryField(type, idc) != nullptr);
        if (type != 1 && type != 2) Render(type, idc);
      }
    }
  }
};

// ---- Transactions built here ----

std::string Grey(int w, int h, int seed) {
  std::string px;
  for (int i = 0; i < w * h; ++i) px += static_cast<char>((i * 37 + seed * 11) & 0xFF);
  return px;
}

// A traditional Type-10 or 14 record of raw grey pixels.
std::string TaggedGrey(int type, int idc, int w, int h) {
  return TaggedRecordWithData(type,
                              {{2, std::to_string(idc)}, {6, std::to_string(w)}, {7, std::to_string(h)}, {11, "NONE"}},
                              Grey(w, h, idc));
}

// A Type-5, 6 or 8 record of uncompressed bi-level data holding `bytes` bytes for a 16 x 2 picture: more than
// it needs when bytes > 4.
std::string Bilevel(int type, int idc, int bytes) {
  const std::string items = type == 8 ? rendertest::SignatureItems(idc, 16, 2, 0) : rendertest::FingerprintItems(idc, 16, 2, 0);
  return FixedRecord(type, items, std::string(static_cast<size_t>(bytes), '\x5A'));
}

// A traditional Type-9 record in the standard format with two minutiae, a core and a delta.
std::string Minutiae(int idc) {
  const std::string i = std::to_string(idc);
  return TaggedRecord(9, {{2, i}, {3, "1"}, {4, "S"}, {5, "N"}, {6, "1"}, {7, "1"}, {8, "255"}, {10, "2"},
                          {11, "0"}, {12, std::string("001") + '\x1F' + "00100020090" + '\x1F' + "10" + '\x1F' + "A" +
                                              '\x1E' + "002" + '\x1F' + "00030004180" + '\x1F' + "20" + '\x1F' + "B"}});
}

std::string XmlFace(const std::string &idc, int w, int h) {
  return xmltest::Record("itl:PackageFacialAndSMTImageRecord", 10, idc,
                         El("biom:FaceImage", {El("nc:BinaryBase64Object", xmltest::Base64(std::vector<uint8_t>(
                                                                                   static_cast<size_t>(w * h), 0x80))),
                                               El("biom:ImageCompressionAlgorithmText", "NONE"),
                                               El("biom:ImageHorizontalLineLengthPixelQuantity", std::to_string(w)),
                                               El("biom:ImageVerticalLineLengthPixelQuantity", std::to_string(h))}));
}

std::string XmlDocument(const std::string &records, const std::vector<Summary> *summary) {
  return Package(xmltest::Type1(summary ? xmltest::ContentSummary(*summary) : std::string()) + records);
}

int32_t Read(const std::string &bytes) {
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  return ReadNISTFromMemory(copy.data(), static_cast<int32_t>(copy.size()));
}

// ---- What runs before a case: other transactions read, edited and rendered ----

// `traditionalLast`: the traditional transaction's edits come after the XML documents' (its kept record objects
// and storage are then there for the case's read); otherwise before them.
void Prelude(bool traditionalLast) {
  // New transactions of both encodings, with records.
  SetAnsiNistItlVersion(2011, 1);
  CreateNewNISTFile();
  InsertRecordTxtField(2, -1, 39, "SEX", "X");
  InsertRecordBinaryFieldFromMemory(8, -1, reinterpret_cast<const uint8_t *>("\x5A\x5A\x5A\x5A\x5A\x5A"), 6, "NONE", 0,
                                    16, 2);
  CreateImageFromRecordBinaryField(8, 1, nullptr, nullptr, nullptr);
  SetAnsiNistItlVersion(2011, 0);
  CreateNewNISTFile();
  InsertRecordTxtField(2, -1, 30, "", "NEW");
  const auto traditional = [] {
    // Traditional, high IDCs, an oversized signature and a minutiae overlay drawn.
    Read(Transaction({{2, "40", nisttest::Type2("40", {{30, "DOE"}})},
                      {14, "41", TaggedGrey(14, 41, 6, 4)},
                      {9, "41", Minutiae(41)},
                      {8, "42", Bilevel(8, 42, 9)}}));
    CreateImageFromRecordBinaryField(14, 41, nullptr, nullptr, nullptr);
    CreateImageFromRecordBinaryField(9, 41, nullptr, nullptr, nullptr);
    CreateImageFromRecordBinaryField(8, 42, nullptr, nullptr, nullptr);
    InsertRecordTxtField(9, 41, 5, "", "U");
    InsertRecordTxtField(2, 40, 30, "", "ROE");
    InsertRecordTxtField(2, -1, 30, "", "NEW");
    DeleteRecord(14, 41);
    InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>(Grey(5, 5, 1).data()), 25, "NONE", -1, 5,
                                      5);
  };
  if (!traditionalLast) traditional();
  // XML with a summary, high IDCs.
  const std::vector<Summary> listed = {{2, "42"}, {10, "43"}};
  Read(XmlDocument(xmltest::Type2("42") + XmlFace("43", 3, 2), &listed));
  CreateImageFromRecordBinaryField(10, 43, nullptr, nullptr, nullptr);
  InsertRecordTxtField(2, -1, 39, "SEX", "X");
  InsertRecordTxtField(2, 42, 39, "SEX", "M");
  DeleteRecord(10, 43);
  // XML without a summary, higher IDCs.
  Read(XmlDocument(xmltest::Type2("50") + XmlFace("51", 4, 2), nullptr));
  CreateImageFromRecordBinaryField(10, 51, nullptr, nullptr, nullptr);
  InsertRecordTxtField(2, -1, 39, "SEX", "F");
  InsertRecordTxtField(9, -1, 4, "", "true");
  if (traditionalLast) traditional();
}

// ---- The cases ----

// New records of text and image types, a deletion and one more new record; then the document and every answer
// the readers give.
void NewXmlRecords(Transcript &t) {
  for (int type : {2, 9, 18, 98}) t.Answer("new " + std::to_string(type), InsertRecordTxtField(type, -1, 4, "", "1"));
  const std::string grey = Grey(4, 3, 7);
  for (int type : {10, 14, 4, 8})
    t.Answer("new image " + std::to_string(type),
             InsertRecordBinaryFieldFromMemory(type, -1, reinterpret_cast<const uint8_t *>(grey.data()), 12, "NONE", 0,
                                               4, 3));
  t.Answer("delete 10/2", DeleteRecord(10, 2));
  t.Answer("new after delete", InsertRecordTxtField(2, -1, 39, "SEX", "M"));
  t.Bytes();
  t.Records();
}

// What a case does to get the transaction it needs, and its last step. A repeatable last step (queries,
// renders) runs once more before it after the prelude: the same call on the same transaction answers the same.
struct Case {
  std::string name;
  std::function<void(Transcript &)> setup, last;
  bool repeatable = false;
};

std::string OversizedBilevel() {
  return Transaction({{5, "1", Bilevel(5, 1, 7)}, {6, "2", Bilevel(6, 2, 6)}, {8, "3", Bilevel(8, 3, 5)}});
}

void NewXmlTransaction(Transcript &t) {
  SetAnsiNistItlVersion(2011, 1);
  t.Answer("new", CreateNewNISTFile());
}

const std::vector<Case> &Cases() {
  static const std::vector<Case> cases = {
      {"xml without summary, new records",
       [](Transcript &t) { t.Answer("read", Read(XmlDocument(XmlFace("1", 2, 2) + XmlFace("2", 2, 2), nullptr))); },
       NewXmlRecords},
      {"xml with summary below the records, new records",
       [](Transcript &t) {
         const std::vector<Summary> listed = {{2, "1"}, {10, "2"}};
         t.Answer("read", Read(XmlDocument(xmltest::Type2("1") + XmlFace("2", 2, 2) + XmlFace("5", 2, 2), &listed)));
       },
       NewXmlRecords},
      {"xml with summary above the records, new records",
       [](Transcript &t) {
         const std::vector<Summary> listed = {{2, "1"}, {10, "2"}, {10, "7"}};
         t.Answer("read", Read(XmlDocument(xmltest::Type2("1") + XmlFace("2", 2, 2), &listed)));
       },
       NewXmlRecords},
      {"new xml transaction, new records",
       [](Transcript &t) {
         NewXmlTransaction(t);
         t.Answer("new 2", InsertRecordTxtField(2, -1, 39, "SEX", "F"));
         const std::string grey = Grey(2, 2, 3);
         t.Answer("new 10", InsertRecordBinaryFieldFromMemory(10, -1, reinterpret_cast<const uint8_t *>(grey.data()), 4,
                                                              "NONE", 0, 2, 2));
       },
       NewXmlRecords},
      {"traditional, new records",
       [](Transcript &t) {
         t.Answer("read", Read(Transaction({{2, "3", nisttest::Type2("3")}, {14, "1", TaggedGrey(14, 1, 3, 3)}})));
       },
       [](Transcript &t) {
         t.Answer("new 2", InsertRecordTxtField(2, -1, 30, "", "NEW"));
         const std::string grey = Grey(4, 3, 2);
         t.Answer("new 14", InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>(grey.data()), 12,
                                                              "NONE", -1, 4, 3));
         t.Answer("new 9", InsertRecordTxtField(9, 1, 4, "", "S"));
         t.Bytes();
         t.Records();
       }},
      {"traditional, oversized bi-level data rendered",
       [](Transcript &t) { t.Answer("read", Read(OversizedBilevel())); },
       [](Transcript &t) {
         for (int type : {5, 6, 8}) t.Render(type, type - 4);
       },
       true},
      {"traditional, bi-level data rendered after a header edit",
       [](Transcript &t) {
         t.Answer("read", Read(OversizedBilevel()));
         t.Render(8, 3);
         t.Answer("width edit", InsertRecordTxtField(8, 3, 6, "", "24"));
       },
       [](Transcript &t) { t.Render(8, 3); }, true},
      {"xml, oversized bi-level data rendered",
       [](Transcript &t) {
         NewXmlTransaction(t);
         for (int type : {5, 6, 8})
           t.Answer("new image", InsertRecordBinaryFieldFromMemory(
                                     type, -1, reinterpret_cast<const uint8_t *>("\x5A\x5A\x5A\x5A\x5A\x5A\x5A"), 7,
                                     "NONE", 0, 16, 2));
         t.Bytes();
       },
       [](Transcript &t) { t.Records(); }, true},
      {"traditional, every reader's answer",
       [](Transcript &t) {
         t.Answer("read", Read(Transaction({{2, "1", nisttest::Type2("1", {{30, "DOE"}})},
                                            {14, "2", TaggedGrey(14, 2, 6, 4)},
                                            {9, "2", Minutiae(2)},
                                            {8, "3", Bilevel(8, 3, 3)},
                                            {10, "4", TaggedGrey(10, 4, 2, 2)}})));
       },
       [](Transcript &t) { t.Records(); }, true},
      {"xml whose summary disagrees with its records and whose Type-1 record has no category, every reader's answer",
       [](Transcript &t) {
         const std::vector<Summary> listed = {{2, "7"}, {10, "2"}, {14, "3"}};
         t.Answer("read", Read(Package(El("itl:PackageInformationRecord",
                                          El("biom:Transaction", xmltest::ContentSummary(listed, 5))) +
                                       xmltest::Type2("1") + XmlFace("2", 2, 2) + XmlFace("AB", 1, 1))));
       },
       [](Transcript &t) { t.Records(); }, true},
      {"xml without summary, every reader's answer",
       [](Transcript &t) {
         t.Answer("read", Read(XmlDocument(xmltest::Type2("1") + XmlFace("2", 2, 2) + XmlFace("3", 3, 1), nullptr)));
       },
       [](Transcript &t) { t.Records(); }, true},
  };
  return cases;
}

// ---- Refused calls ----

// The records a refused call meets, by the IDCs the transaction gives them, and the handles of their pictures
// drawn before it.
struct Held {
  int32_t t2 = 0, t14 = 0, t14b = 0, t10 = 0, t4 = 0;
  std::vector<std::pair<int, int32_t>> drawn;
  std::vector<void *> handles;
};

// A transaction of text and image records made by the editors in the encoding given (0 traditional, 1 XML), then
// read back from its bytes, its pictures drawn.
void HeldTransaction(Transcript &t, int mode, Held &h) {
  SetAnsiNistItlVersion(2011, mode);
  t.Answer("new", CreateNewNISTFile());
  t.Answer("new 2", InsertRecordTxtField(2, -1, 39, "SEX", "F"));
  const std::string grey = Grey(4, 3, 5);
  for (int type : {14, 14, 10, 4})
    t.Answer("new image " + std::to_string(type),
             InsertRecordBinaryFieldFromMemory(type, -1, reinterpret_cast<const uint8_t *>(grey.data()), 12, "NONE", 0,
                                               4, 3));
  t.Answer("new 9", InsertRecordTxtField(9, ReadIDCofRecord(14, 1), 4, "", "S"));
  const std::vector<uint8_t> bytes(ReadNISTByteArray(), ReadNISTByteArray() + ReadSizeOfNISTByteArray());
  t.Answer("read", ReadNISTFromMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
  h.t2 = ReadIDCofRecord(2, 1);
  h.t14 = ReadIDCofRecord(14, 1);
  h.t14b = ReadIDCofRecord(14, 2);
  h.t10 = ReadIDCofRecord(10, 1);
  h.t4 = ReadIDCofRecord(4, 1);
  h.drawn = {{14, h.t14}, {14, h.t14b}, {10, h.t10}, {4, h.t4}, {9, h.t14}};
  for (const auto &[type, idc] : h.drawn) {
    t.Render(type, idc);
    h.handles.push_back(CreateHBITMAPfromRecordBinaryField(type, idc));
  }
}

// What follows the refused call, one step at a time: a text edit of another type, the pictures (their handles
// kept, as after a text edit), new records, the bytes and every reader's answer, then a new transaction, whose
// step `newTransaction` gets.
std::vector<std::function<void(Transcript &)>> StepsAfter(const Held &h, size_t &newTransaction) {
  static const std::string grey = Grey(3, 2, 9);
  static const auto *px = reinterpret_cast<const uint8_t *>(grey.data());
  std::vector<std::function<void(Transcript &)>> steps;
  steps.push_back([&h](Transcript &t) { t.Answer("text edit 2", InsertRecordTxtField(2, h.t2, 39, "SEX", "M")); });
  for (size_t i = 0; i < h.drawn.size(); ++i) {
    steps.push_back([&h, i](Transcript &t) {
      const auto [type, idc] = h.drawn[i];
      const void *now = CreateHBITMAPfromRecordBinaryField(type, idc);
      t.Answer("handle " + std::to_string(type) + "/" + std::to_string(idc) + (now == h.handles[i] ? " kept" : " new"),
               now != nullptr);
    });
    steps.push_back([&h, i](Transcript &t) { t.Render(h.drawn[i].first, h.drawn[i].second); });
  }
  steps.push_back([](Transcript &t) { t.Bytes(); });
  steps.push_back([](Transcript &t) {
    t.Answer("new image 14", InsertRecordBinaryFieldFromMemory(14, -1, px, 6, "NONE", 0, 3, 2));
  });
  steps.push_back([](Transcript &t) { t.Answer("new 2", InsertRecordTxtField(2, -1, 39, "SEX", "X")); });
  steps.push_back([](Transcript &t) { t.Bytes(); });
  steps.push_back([](Transcript &t) { t.Records(); });
  newTransaction = steps.size();
  steps.push_back([](Transcript &t) { t.Answer("new transaction", CreateNewNISTFile()); });
  steps.push_back([](Transcript &t) { t.Answer("new 2", InsertRecordTxtField(2, -1, 39, "SEX", "F")); });
  steps.push_back([](Transcript &t) {
    t.Answer("new image 14", InsertRecordBinaryFieldFromMemory(14, -1, px, 6, "NONE", 0, 3, 2));
  });
  steps.push_back([](Transcript &t) { t.Bytes(); });
  return steps;
}

// A file the refused calls may name, made once in each process.
std::string ScratchFile(const char *suffix, const std::string &content) {
  std::string path = "/tmp/corvane_refused_" + std::to_string(getpid()) + suffix;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

struct RefusalCase {
  std::string name;
  std::function<int64_t(const Held &)> call;  // the answer: a number, or whether a pointer was given
  int mode = -1;                               // the encoding it is refused in (0, 1); -1: both
};

const std::vector<RefusalCase> &RefusalCases() {
  static const std::string grey = Grey(4, 3, 5);
  static const auto *px = reinterpret_cast<const uint8_t *>(grey.data());
  const auto image = [](int type, int32_t idc, const uint8_t *data, int32_t size, const char *name, int32_t code,
                        int32_t w, int32_t h) {
    return int64_t{InsertRecordBinaryFieldFromMemory(type, idc, data, size, name, code, w, h)};
  };
  static const std::vector<RefusalCase> cases = {
      // New image data.
      {"image data nil for a held record", [=](const Held &h) { return image(14, h.t14, nullptr, 12, "NONE", 0, 4, 3); }},
      {"image data of no bytes", [=](const Held &h) { return image(14, h.t14, px, 0, "NONE", 0, 4, 3); }},
      // (The traditional editor makes a record under an IDC no record has.)
      {"image data for an IDC no record has", [=](const Held &) { return image(14, 77, px, 12, "NONE", 0, 4, 3); }, 1},
      {"image data of an unknown compression", [=](const Held &h) { return image(14, h.t14, px, 12, "XYZ", -1, 4, 3); }},
      {"a new image record of an unknown compression", [=](const Held &) { return image(14, -1, px, 12, "XYZ", -1, 4, 3); }},
      {"image data wider than the field holds", [=](const Held &h) { return image(10, h.t10, px, 12, "NONE", 0, 100000, 3); }},
      {"a new image record wider than the field holds", [=](const Held &) { return image(14, -1, px, 12, "NONE", 0, 100000, 3); }},
      {"header image data wider than the item holds", [=](const Held &h) { return image(4, h.t4, px, 12, "NONE", 0, 70000, 3); }},
      {"header image data of an unknown code", [=](const Held &h) { return image(4, h.t4, px, 12, "", 9, 4, 3); }},
      {"image data for a text record", [=](const Held &h) { return image(2, h.t2, px, 12, "NONE", 0, 4, 3); }},
      {"image data for the Type-1 record", [=](const Held &) { return image(1, 0, px, 12, "NONE", 0, 4, 3); }},
      {"image data for no record type", [=](const Held &) { return image(55, -1, px, 12, "NONE", 0, 4, 3); }},
      // New image data from a file.
      {"image file nil", [](const Held &h) { return int64_t{InsertRecordBinaryFieldFromFile(14, h.t14, nullptr)}; }},
      {"image file missing",
       [](const Held &h) { return int64_t{InsertRecordBinaryFieldFromFile(14, h.t14, "/nonexistent/x.png")}; }},
      {"image file a folder", [](const Held &h) { return int64_t{InsertRecordBinaryFieldFromFile(14, h.t14, "/tmp")}; }},
      {"image file empty",
       [](const Held &h) { return int64_t{InsertRecordBinaryFieldFromFile(14, h.t14, ScratchFile(".png", "").c_str())}; }},
      {"image file for an IDC no record has",
       [](const Held &) { return int64_t{InsertRecordBinaryFieldFromFile(14, 77, ScratchFile(".png", grey).c_str())}; }, 1},
      // Text edits.
      {"text edit of an IDC no record has", [](const Held &) { return int64_t{InsertRecordTxtField(14, 77, 6, "", "4")}; }},
      {"text edit of a type the transaction lacks",
       [](const Held &) { return int64_t{InsertRecordTxtField(3, 1, 6, "", "4")}; }},
      {"text edit of no record type", [](const Held &) { return int64_t{InsertRecordTxtField(55, 1, 6, "", "4")}; }},
      {"text edit of a line length that is no number",
       [](const Held &h) { return int64_t{InsertRecordTxtField(14, h.t14, 6, "", "abc")}; }},
      {"new record of a line length that is no number",
       [](const Held &) { return int64_t{InsertRecordTxtField(14, -1, 6, "", "abc")}; }},
      {"text edit of a header item out of range",
       [](const Held &h) { return int64_t{InsertRecordTxtField(4, h.t4, 6, "", "70000")}; }},
      {"minutiae for an IDC no image record has",
       [](const Held &) { return int64_t{InsertRecordTxtField(9, 77, 4, "", "S")}; }},
      // Deletions.
      {"delete the Type-1 record", [](const Held &) { return int64_t{DeleteRecord(1, 0)}; }},
      {"delete of no record type", [](const Held &) { return int64_t{DeleteRecord(55, 1)}; }},
      {"delete of a type the transaction lacks", [](const Held &) { return int64_t{DeleteRecord(3, 1)}; }},
      {"delete of an IDC no record has", [](const Held &) { return int64_t{DeleteRecord(14, 77)}; }},
      // Reads and writes.
      {"read of nil", [](const Held &) { return int64_t{ReadNISTFromMemory(nullptr, 0)}; }},
      {"read of bytes that are no transaction",
       [](const Held &) { return int64_t{ReadNISTFromMemory(reinterpret_cast<const uint8_t *>("hello"), 5)}; }},
      {"read of XML that is no transaction",
       [](const Held &) { return int64_t{ReadNISTFromMemory(reinterpret_cast<const uint8_t *>("<a/>"), 4)}; }},
      {"read of a missing file", [](const Held &) { return int64_t{ReadNISTFromFile("/nonexistent/x.an2")}; }},
      {"read of a file that is no transaction",
       [](const Held &) { return int64_t{ReadNISTFromFile(ScratchFile(".an2", "<x").c_str())}; }},
      {"write into a folder that cannot be made", [](const Held &) { return int64_t{WriteNISTToFile("/dev/null/x.an2")}; }},
      // Pictures.
      {"picture of an IDC no record has",
       [](const Held &) { return int64_t{CreateImageFromRecordBinaryField(14, 77, nullptr, nullptr, nullptr)}; }},
      {"picture of a type the transaction lacks",
       [](const Held &) { return int64_t{CreateImageFromRecordBinaryField(3, 1, nullptr, nullptr, nullptr)}; }},
      {"picture of a text record",
       [](const Held &h) { return int64_t{CreateImageFromRecordBinaryField(2, h.t2, nullptr, nullptr, nullptr)}; }},
      {"handle of a text record",
       [](const Held &h) { return int64_t{CreateHBITMAPfromRecordBinaryField(2, h.t2) != nullptr}; }},
      {"handle of an IDC no record has",
       [](const Held &) { return int64_t{CreateHBITMAPfromRecordBinaryField(14, 77) != nullptr}; }},
      // Queries.
      {"field of an IDC no record has",
       [](const Held &) { return int64_t{ReadRecordTxtField(14, 77, 6, "") != nullptr}; }},
      {"field name of a type the transaction lacks",
       [](const Held &) { return int64_t{ReadRecordTxtFieldName(3, 1, 6) != nullptr}; }},
      {"data of an IDC no record has", [](const Held &) { return int64_t{ReadRecordBinaryField(14, 77) != nullptr}; }},
      {"record of no record type", [](const Held &) { return int64_t{ReadRecordExportedTxtFields(55, 1) != nullptr}; }},
      {"count of a type the transaction lacks", [](const Held &) { return int64_t{ReadNumberOfRecords(3)}; }},
      {"IDC of a type the transaction lacks", [](const Held &) { return int64_t{ReadIDCofRecord(3, 1)}; }},
  };
  return cases;
}

// Runs `steps` with what they write to standard error sent nowhere.
void Quietly(const std::function<void()> &steps) {
  std::fflush(stderr);
  const int kept = dup(STDERR_FILENO), null = open("/dev/null", O_WRONLY);
  if (kept < 0 || null < 0) std::abort();
  dup2(null, STDERR_FILENO);
  steps();
  std::fflush(stderr);
  dup2(kept, STDERR_FILENO);
  close(kept);
  close(null);
}

// The steps of refusal case `index` in the encoding given, the refused call given before each step that follows the
// transaction's read up to the new transaction (`index` -1: the same steps without it). Each answer of the refused call goes on a line of its
// own, "refused: ...".
void RunRefusal(Transcript &t, int mode, int index) {
  Held h;
  HeldTransaction(t, mode, h);
  size_t newTransaction = 0;
  const auto steps = StepsAfter(h, newTransaction);
  for (size_t i = 0; i < steps.size(); ++i) {
    if (index >= 0 && i <= newTransaction) {
      Transcript refused;
      Quietly([&] {
        refused.Answer("refused: " + RefusalCases()[static_cast<size_t>(index)].name,
                       RefusalCases()[static_cast<size_t>(index)].call(h));
      });
      refused.text.pop_back();  // one line, its message's line feeds shown as "\n"
      for (size_t at = 0; (at = refused.text.find('\n', at)) != std::string::npos;) refused.text.replace(at, 1, "\\n");
      t.text += refused.text + "\n";
    }
    steps[i](t);
  }
  for (const char *suffix : {".png", ".an2"})
    std::remove(("/tmp/corvane_refused_" + std::to_string(getpid()) + suffix).c_str());
}

// ---- Running a case in a process of its own ----

constexpr const char *kCaseVariable = "CORVANE_FRESH_CASE";

// The transcript of a run in a new process of this program; "" with a failure recorded when the process does not
// finish. `what` names the run: a case's index followed by one '+' for the prelude with the XML documents last or
// two for the traditional transaction last; or "r", the encoding and '/', and the refusal case's index (-1 for
// none).
std::string RunAlone(const std::string &what) {
  char out[] = "/tmp/corvane_fresh_XXXXXX";
  const int fd = mkstemp(out);
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file";
    return "";
  }
  close(fd);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    setenv(kCaseVariable, (what + ":" + out).c_str(), 1);
    execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=FreshAnswersChild.RunsTheCaseItIsGiven", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::string transcript;
  for (const std::string &file : {std::string(out), std::string(out) + ".err"}) {
    std::ifstream in(file, std::ios::binary);
    transcript += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the case's process failed, status " << status;
  EXPECT_NE(transcript.find("end\n"), std::string::npos) << "the case did not finish";
  return transcript;
}

// The first line where two transcripts differ, with its number.
std::string FirstDifference(const std::string &fresh, const std::string &after) {
  std::istringstream a(fresh), b(after);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) return "";
    if (la == lb && ga == gb) continue;
    size_t at = 0;
    while (at < la.size() && at < lb.size() && la[at] == lb[at]) ++at;
    const size_t from = at > 100 ? at - 100 : 0;
    return "line " + std::to_string(n) + ", byte " + std::to_string(at) + "\n  fresh: " + la.substr(0, 60) + " ... " +
           la.substr(from, 300) + "\n  after: " + lb.substr(0, 60) + " ... " + lb.substr(from, 300);
  }
}

}  // namespace

// Runs only as the child of the test below, which names the case in the environment.
TEST(FreshAnswersChild, RunsTheCaseItIsGiven) {
  const char *given = std::getenv(kCaseVariable);
  if (!given) return;
  const std::string named = given;
  const size_t colon = named.find(':');
  const std::string head = named.substr(0, colon);
  const std::string out = named.substr(colon + 1);
  if (head[0] == 'r') {
    Transcript t;
    const int mode = head[1] - '0';
    const int index = std::stoi(head.substr(3));
    ASSERT_LT(index, static_cast<int>(RefusalCases().size()));
    std::fflush(stderr);
    const int err = open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(err, 0);
    dup2(err, STDERR_FILENO);
    close(err);
    RunRefusal(t, mode, index);
    t.Line("end");
    std::fflush(stderr);
    std::ofstream(out, std::ios::binary) << t.text;
    return;
  }
  const size_t plus = head.find('+');
  const int prelude = plus == std::string::npos ? 0 : static_cast<int>(head.size() - plus);
  const size_t index = std::stoul(named.substr(0, colon));
  ASSERT_LT(index, Cases().size());
  if (prelude) Prelude(prelude == 2);
  // What the case shows on standard error (every message, in the report mode reads start) goes to a file of its own.
  std::fflush(stderr);
  const int err = open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(err, 0);
  dup2(err, STDERR_FILENO);
  close(err);
  const Case &c = Cases()[index];
  Transcript t;
  c.setup(t);
  if (prelude && c.repeatable) {
    // The earlier call shows its messages elsewhere.
    Transcript earlier;
    Quietly([&] { c.last(earlier); });
  }
  c.last(t);
  t.Line("end");
  std::fflush(stderr);
  std::ofstream(out, std::ios::binary) << t.text;
}

TEST(FreshAnswers, EveryCaseAnswersAfterOtherTransactionsAsInAFreshProcess) {
  for (size_t i = 0; i < Cases().size(); ++i) {
    SCOPED_TRACE(Cases()[i].name);
    const std::string fresh = RunAlone(std::to_string(i));
    for (int prelude : {1, 2}) {
      SCOPED_TRACE(prelude == 2 ? "traditional edits last" : "xml edits last");
      EXPECT_EQ(FirstDifference(fresh, RunAlone(std::to_string(i) + std::string(static_cast<size_t>(prelude), '+'))), "");
    }
  }
}

// Each refused call, in both encodings, between a transaction read and its pictures drawn and what follows: a text
// edit of another type, the pictures and their handles, new records, the bytes, every reader's answer and a new
// transaction. Every step answers as the same steps without the refused call, which is refused: it fails or
// leaves its reason in the last error.
class RefusedCall : public ::testing::TestWithParam<int> {};

TEST_P(RefusedCall, LeavesNothing) {
  const int mode = GetParam();
  const std::string head = "r" + std::to_string(mode) + "/";
  const std::string without = RunAlone(head + "-1");
  // A new transaction is a call that succeeds, whatever failed before it.
  EXPECT_NE(without.find("new transaction = 1 | OK. No error\n"), std::string::npos);
  for (size_t i = 0; i < RefusalCases().size(); ++i) {
    if (RefusalCases()[i].mode != -1 && RefusalCases()[i].mode != mode) continue;
    SCOPED_TRACE(RefusalCases()[i].name);
    std::string with = RunAlone(head + std::to_string(i));
    int refusals = 0;
    for (size_t at; (at = with.find("refused: ")) != std::string::npos; ++refusals) {
      const size_t end = with.find('\n', at);
      const std::string line = with.substr(at, end - at);
      EXPECT_TRUE(line.find(" = 0 | ") != std::string::npos || line.find(" = -1 | ") != std::string::npos ||
                  line.find("| OK. No error") == std::string::npos)
          << "not refused: " << line;
      with.erase(at, end + 1 - at);
    }
    EXPECT_GT(refusals, 0);
    EXPECT_EQ(FirstDifference(without, with), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, RefusedCall, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) { return info.param == 1 ? "Xml" : "Traditional"; });

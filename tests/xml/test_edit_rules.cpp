// One rule set for edits in both encodings: each request is made in the traditional and in the XML encoding,
// written out and read afresh, and must give the same result, the same last error and the same values.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/capi_helpers.h"
#include "common/image_makers.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "xml_builder.h"

namespace {

using nisttest::kOk;
using nisttest::LastError;
using nisttest::Text;

constexpr int kTraditional = 0, kXml = 1;
const char *const kEncodingName[] = {"traditional", "XML"};
const std::string kUnknownCompression = "Error: grayscale compression algorithm is unknown";

// 4 x 3 grey pixels, stored raw.
const std::vector<uint8_t> kPixels = {0, 30, 60, 90, 120, 150, 180, 210, 240, 255, 128, 64};

void Start(int encoding) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, encoding);
  ASSERT_EQ(CreateNewNISTFile(), 1) << LastError();
}

std::string Held() {
  const uint8_t *p = ReadNISTByteArray();
  const int32_t n = ReadSizeOfNISTByteArray();
  return p && n > 0 ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n)) : std::string();
}

// The held transaction written out and read afresh; the error of the edit before is kept for the caller.
void ReadAfresh() {
  const std::string bytes = Held();
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(nisttest::Read(bytes), 1) << LastError();
}

// A field as read, its parts joined by "," in both encodings (US, RS and ", " alike), without the empty
// parts at its end that XML reads for the elements a composite field lacks.
std::string Field(int type, int idc, int field, const char *name = "") {
  const std::string raw = Text(ReadRecordTxtField(type, idc, field, name));
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == 0x1F || raw[i] == 0x1E) {
      out += ',';
    } else if (raw[i] == ',' && i + 1 < raw.size() && raw[i + 1] == ' ') {
      out += ',';
      ++i;
    } else {
      out += raw[i];
    }
  }
  while (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

std::string Data(int type, int idc) {
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  const int32_t n = ReadSizeOfRecordBinaryField(type, idc);
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n)) : "<nil>";
}

int32_t Put(int type, int idc, const std::vector<uint8_t> &data, const char *name, int code, int width = 4,
            int height = 3) {
  return InsertRecordBinaryFieldFromMemory(type, idc, data.data(), static_cast<int32_t>(data.size()), name, code, width,
                                           height);
}

// Refused: result 0, the message, and the transaction's bytes as they were.
void ExpectRefused(const std::function<int32_t()> &call, const std::string &message, const std::string &what) {
  const std::string before = Held();
  EXPECT_EQ(call(), 0) << what;
  EXPECT_EQ(LastError(), message) << what;
  EXPECT_TRUE(Held() == before) << what << ": the transaction changed";
}

std::string Unable(int type) { return "\nUnable to Insert Type" + std::to_string(type) + " Record"; }

class EditRules : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start(GetParam())); }
  void TearDown() override {
    SetCorvaneTryToDecodeBinaryField(1);
    SetAnsiNistItlVersion(2000, 0);
  }
};

// ---- One fault each, in both encodings ----

// A compression named with code -1 stores the code the name stands for, so the record's picture is drawn.
TEST_P(EditRules, CodeMinusOneStoresTheCodeTheNameStandsFor) {
  struct Case {
    int type, compressionField;
  } cases[] = {{3, 8}, {4, 8}, {7, 9}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    const int32_t idc = Put(c.type, -1, kPixels, "NONE", -1);
    ASSERT_EQ(LastError(), kOk);
    ASSERT_NO_FATAL_FAILURE(ReadAfresh());
    EXPECT_EQ(Field(c.type, idc, c.compressionField), "0");
    int32_t w = 0, h = 0;
    uint8_t *planes = nullptr;
    ASSERT_EQ(CreateImageFromRecordBinaryField(c.type, idc, &w, &h, &planes), 1) << LastError();
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 3);
    EXPECT_EQ(std::vector<uint8_t>(planes, planes + kPixels.size()), kPixels);  // the red plane: the grey
  }
  const nisttest::ImageBytes png = nisttest::MakePng(5, 2);
  const int32_t idc = Put(4, -1, png, "PNG", -1);
  ASSERT_NO_FATAL_FAILURE(ReadAfresh());
  EXPECT_EQ(Field(4, idc, 8), "6");
  EXPECT_EQ(Field(4, idc, 6), "5");
  EXPECT_EQ(Data(4, idc), std::string(png.begin(), png.end()));
}

// Bi-level and signature records take the code 0 (raw) or 1 (Group 4); a signature named "NONE" keeps its data.
TEST_P(EditRules, BiLevelRecordsTakeRawOrGroup4) {
  const std::vector<uint8_t> bits(16, 0x5A);  // 16 x 8 bits
  for (int type : {5, 6, 8}) {
    SCOPED_TRACE(type);
    const std::string refusal = "Error: Type-" + std::to_string(type) +
                                " record takes the compression code 0 (none) or 1 (Group 4); with the code -1 only "
                                "the name NONE." + Unable(type);
    ExpectRefused([&] { return Put(type, -1, bits, "WSQ20", -1, 16, 8); }, refusal, "WSQ20 with -1");
    ExpectRefused([&] { return Put(type, -1, bits, nullptr, 2, 16, 8); }, refusal, "code 2");
    ExpectRefused([&] { return Put(type, -1, bits, nullptr, 256, 16, 8); }, kUnknownCompression, "code 256");
    ExpectRefused([&] { return Put(type, -1, bits, nullptr, 300, 16, 8); }, kUnknownCompression, "code 300");
    const int32_t idc = Put(type, -1, bits, "NONE", -1, 16, 8);
    ASSERT_EQ(LastError(), kOk);
    ASSERT_NO_FATAL_FAILURE(ReadAfresh());
    EXPECT_EQ(Data(type, idc), std::string(bits.begin(), bits.end()));
    EXPECT_EQ(Field(type, idc, type == 8 ? 4 : 8), "0");
    EXPECT_EQ(Field(type, idc, 6), "16");
  }
  // A line length the header cannot hold.
  ExpectRefused([&] { return Put(4, -1, kPixels, "NONE", 0, 70000, 3); },
                "Error: Type-4 record header item HLL takes a decimal number from 0 to 65535." + Unable(4),
                "HLL 70000");
}

// Finger positions and line lengths take what the header holds; a position set past the ones the record has
// leaves the ones before it reading 255.
TEST_P(EditRules, HeaderItemsTakeOnlyWhatTheHeaderHolds) {
  const int32_t idc = Put(4, -1, kPixels, "NONE", 0);
  ASSERT_EQ(LastError(), kOk);
  const std::string fgp = "Error: Type-4 record header item FGP";
  for (const char *item : {"FGP1", "FGP2", "FGP3", "FGP4", "FGP5", "FGP6"})
    for (const char *value : {"abc", "1000", "-5", "1,2", "", "256"})
      ExpectRefused([&] { return InsertRecordTxtField(4, idc, -1, item, value); },
                    fgp + (item + 3) + " takes a decimal number from 0 to 255." + Unable(4),
                    std::string(item) + " = '" + value + "'");
  for (const char *value : {"abc", "65536", "-1", ""})
    ExpectRefused([&] { return InsertRecordTxtField(4, idc, -1, "HLL", value); },
                  "Error: Type-4 record header item HLL takes a decimal number from 0 to 65535." + Unable(4), value);
  InsertRecordTxtField(4, idc, -1, "FGP3", "7");
  EXPECT_EQ(LastError(), kOk);
  ASSERT_NO_FATAL_FAILURE(ReadAfresh());
  EXPECT_EQ(Field(4, idc, 4).substr(0, 10), "0,255,7,25");
}

// A field number other than -1 chooses the field; the name then chooses only an item of it.
TEST_P(EditRules, TheFieldNumberChoosesTheField) {
  const int32_t idc = InsertRecordTxtField(2, -1, 35, "", "19700101");
  ASSERT_EQ(LastError(), kOk);
  InsertRecordTxtField(2, idc, 39, "DOB", "F");
  EXPECT_EQ(LastError(), kOk);
  ASSERT_NO_FATAL_FAILURE(ReadAfresh());
  EXPECT_EQ(Field(2, idc, 39), "F");
  EXPECT_EQ(Field(2, idc, 35), "19700101");
  // The header items of Types 3 to 6 alike: 6 chooses HLL, whatever the name.
  const int32_t image = Put(4, -1, kPixels, "NONE", 0);
  InsertRecordTxtField(4, image, 6, "IMP", "9");
  EXPECT_EQ(LastError(), kOk);
  ASSERT_NO_FATAL_FAILURE(ReadAfresh());
  EXPECT_EQ(Field(4, image, 6), "9");
  EXPECT_NE(Field(4, image, 3), "9");
}

// Unknown compressions are refused with probing off as with probing on; so are a negative size and files
// that give no data, each with its own reason.
TEST_P(EditRules, RequestsThatGiveNoImageAreRefusedWithTheirReason) {
  struct Key {
    const char *name;
    int code;
  } keys[] = {{"BOGUS", -1}, {"", -1}, {"png", -1}, {nullptr, -1}, {nullptr, 9}, {nullptr, 300}, {"PNG", 7}};
  for (int probing : {0, 1})
    for (int type : {3, 4, 7, 14, 10, 99})
      for (const Key &k : keys) {
        SetCorvaneTryToDecodeBinaryField(probing);
        ExpectRefused([&] { return Put(type, -1, kPixels, k.name, k.code); }, kUnknownCompression,
                      "Type-" + std::to_string(type) + " '" + Text(k.name) + "' " + std::to_string(k.code) +
                          (probing ? " probing" : " not probing"));
      }
  SetCorvaneTryToDecodeBinaryField(1);
  ExpectRefused([&] { return InsertRecordBinaryFieldFromMemory(14, -1, kPixels.data(), -3, "NONE", 0, 4, 3); },
                "Error: image data size -3 is invalid.", "size -3");

  char folder[] = "/tmp/corvane-rules-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string empty = std::string(folder) + "/empty.wsq";
  std::ofstream(empty).close();
  for (int type : {4, 14}) {
    ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(type, -1, nullptr); },
                  "Error: no file name was given. Unable to read file.", "nil name");
    ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(type, -1, ""); },
                  "Error: no file name was given. Unable to read file.", "empty name");
    ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(type, -1, empty.c_str()); },
                  "Error: file is empty. Unable to read file:\n" + empty, "empty file");
    ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(type, -1, folder); },
                  "Error: file is a folder. Unable to read file:\n" + std::string(folder), "folder");
  }
  std::filesystem::remove_all(folder);
}

// A nil value is the empty text: an empty field written, or the refusal "" gets.
TEST_P(EditRules, NilValueWritesAnEmptyField) {
  const int32_t person = InsertRecordTxtField(2, -1, 39, "", "M");
  const int32_t print = Put(14, -1, kPixels, "NONE", 0);
  InsertRecordTxtField(14, print, 3, "", "1");
  ASSERT_EQ(LastError(), kOk);
  InsertRecordTxtField(2, person, 39, "", nullptr);
  EXPECT_EQ(LastError(), kOk);
  InsertRecordTxtField(14, print, 3, "", nullptr);
  EXPECT_EQ(LastError(), kOk);
  const int32_t finger = Put(4, -1, kPixels, "NONE", 0);
  ExpectRefused([&] { return InsertRecordTxtField(4, finger, 3, "", nullptr); },
                "Error: Type-4 record header item IMP takes a decimal number from 0 to 255." + Unable(4), "nil IMP");
  ASSERT_NO_FATAL_FAILURE(ReadAfresh());
  EXPECT_EQ(Text(ReadRecordTxtField(2, person, 39, "")), "");
  EXPECT_EQ(Text(ReadRecordTxtField(14, print, 3, "")), "");
}

// Type-99 data is kept as given, and its record is found but not drawn: an empty picture.
TEST_P(EditRules, Type99DataIsKeptButNotDrawn) {
  const int32_t idc = Put(99, -1, kPixels, "NONE", 0);
  ASSERT_EQ(LastError(), kOk);
  ASSERT_NO_FATAL_FAILURE(ReadAfresh());
  EXPECT_EQ(Data(99, idc), std::string(kPixels.begin(), kPixels.end()));
  int32_t w = -1, h = -1;
  uint8_t *planes = nullptr;
  EXPECT_EQ(CreateImageFromRecordBinaryField(99, idc, &w, &h, &planes), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(LastError(), kOk);
}

// A JPEG 2000 code stream of a few bytes whose SIZ segment asks for a 1 x 2,097,120 picture in 32 x 32 tiles:
// 65,535 tiles, which its bytes cannot hold. One component makes 136 bytes.
nisttest::ImageBytes ManyTileStream(int components) {
  nisttest::ImageBytes b;
  const auto put = [&b](uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(0xFF4F, 2);
  put(0xFF51, 2);
  put(38 + 3 * static_cast<uint64_t>(components), 2);
  put(0, 2);  // capabilities
  for (uint64_t v : {1u, 2097120u, 0u, 0u, 32u, 32u, 0u, 0u}) put(v, 4);
  put(static_cast<uint64_t>(components), 2);
  for (int c = 0; c < components; ++c) put(0x070101, 3);  // 8-bit unsigned, not subsampled
  put(0xFF52, 2);  // COD: one layer, no decomposition, reversible
  put(12, 2);
  for (uint8_t v : {0, 0, 0, 1, 0, 0, 4, 4, 0, 1}) b.push_back(v);
  put(0xFF5C, 2);  // QCD: no quantisation
  put(4, 2);
  put(0x4040, 2);
  put(0xFF90, 2);  // the first tile part
  put(10, 2);
  put(0, 2);
  put(0, 4);
  put(0x0001, 2);
  put(0xFF93, 2);
  b.resize(b.size() + 55, 0);
  put(0xFFD9, 2);
  return b;
}

// Data that its decoder refuses before making the picture gives no size, in both encodings: WSQ and JPEG 2000
// data is then measured 0 x 0, as an unreadable header is, and JPEG and PNG data keeps the host's size. The
// measuring never builds the tiles or planes the header asks for.
TEST_P(EditRules, DataTheDecoderRefusesIsNotMeasured) {
  ASSERT_EQ(ManyTileStream(1).size(), 136u);
  struct Case {
    std::string what;
    nisttest::ImageBytes data;
    const char *name;
    int width, height;  // the size written for a caller's 500 x 400
  };
  std::vector<Case> cases;
  for (int components : {1, 4, 16})
    cases.push_back({std::to_string(components) + " components in 65,535 tiles", ManyTileStream(components), "JP2",
                     0, 0});
  // A grey JP2 file whose colour box names sRGB: one component where colour takes three.
  nisttest::ImageBytes oneOfThree = nisttest::MakeJpeg2000(24, 16);
  const std::string colr = "colr";
  const auto box = std::search(oneOfThree.begin(), oneOfThree.end(), colr.begin(), colr.end());
  ASSERT_LT(box + 11, oneOfThree.end());
  ASSERT_EQ(box[10], 17);  // enumerated colour space: grey
  box[10] = 16;            // sRGB
  cases.push_back({"sRGB JP2 file of one component", oneOfThree, "JP2", 0, 0});
  // Arithmetic coding, which records do not use; a frame stating 4000 x 4000 over the bytes of 16 x 16.
  cases.push_back({"arithmetic-coded JPEG", nisttest::MakeJpeg(64, 64, nisttest::JpegCoding::Arithmetic), "JPEGB",
                   500, 400});
  nisttest::ImageBytes blocks = nisttest::MakeJpeg(16, 16);
  ASSERT_TRUE(nisttest::StateJpegSize(blocks, 4000, 4000));
  cases.push_back({"JPEG too short for its blocks", blocks, "JPEGB", 500, 400});
  nisttest::ImageBytes png = nisttest::MakePng(37, 21);
  png.resize(33);
  cases.push_back({"PNG cut after its header", png, "PNG", 500, 400});
  const std::string wsqPath = std::string(CORVANE_TESTDATA_DIR) + "/wsq/fp.wsq";
  std::ifstream wsqFile(wsqPath, std::ios::binary);
  nisttest::ImageBytes wsq((std::istreambuf_iterator<char>(wsqFile)), std::istreambuf_iterator<char>());
  ASSERT_GT(wsq.size(), 1000u) << "sample missing: " << wsqPath;
  // The 320 x 480 sample stating a frame above 2^21 pixels, whose codes the decoder reads before its planes:
  // its blocks are whole, and their codes too few for the frame.
  nisttest::ImageBytes stated = wsq;
  const size_t sof = nisttest::FindMarker(stated, 0xFFA2);
  ASSERT_NE(sof, std::string::npos);
  nisttest::PutBigEndian(stated, sof + 6, 1100, 2);
  nisttest::PutBigEndian(stated, sof + 8, 2048, 2);
  cases.push_back({"WSQ stating 2048 x 1100 over the codes of 320 x 480", stated, "WSQ20", 0, 0});
  wsq.resize(wsq.size() / 2);
  cases.push_back({"WSQ cut inside its blocks", wsq, "WSQ20", 0, 0});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
    const int32_t idc = Put(14, -1, c.data, c.name, -1, 500, 400);
    ASSERT_EQ(LastError(), kOk);
    ASSERT_NO_FATAL_FAILURE(ReadAfresh());
    EXPECT_EQ(Field(14, idc, 6), std::to_string(c.width));
    EXPECT_EQ(Field(14, idc, 7), std::to_string(c.height));
    EXPECT_EQ(Data(14, idc), std::string(c.data.begin(), c.data.end()));
  }
}

// WSQ data of up to 2^21 pixels is measured by its frame header once its tables and blocks are whole, as its
// decoder reads the codes only after making its planes: a stream whose codes do not fill the frame is measured
// and draws the empty picture.
TEST_P(EditRules, WsqOfWholeBlocksIsMeasuredByItsFrame) {
  const std::string wsqPath = std::string(CORVANE_TESTDATA_DIR) + "/wsq/fp.wsq";
  std::ifstream wsqFile(wsqPath, std::ios::binary);
  nisttest::ImageBytes wsq((std::istreambuf_iterator<char>(wsqFile)), std::istreambuf_iterator<char>());
  ASSERT_GT(wsq.size(), 1000u) << "sample missing: " << wsqPath;
  const size_t sof = nisttest::FindMarker(wsq, 0xFFA2);
  ASSERT_NE(sof, std::string::npos);
  nisttest::PutBigEndian(wsq, sof + 6, 960, 2);
  nisttest::PutBigEndian(wsq, sof + 8, 640, 2);
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  const int32_t idc = Put(14, -1, wsq, "WSQ20", -1, 500, 400);
  ASSERT_EQ(LastError(), kOk);
  ASSERT_NO_FATAL_FAILURE(ReadAfresh());
  EXPECT_EQ(Field(14, idc, 6), "640");
  EXPECT_EQ(Field(14, idc, 7), "960");
  int32_t width = -1, height = -1;
  uint8_t *planes = nullptr;
  ASSERT_EQ(CreateImageFromRecordBinaryField(14, idc, &width, &height, &planes), 1);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

// An item named with -1 is refused, saying that it needs its field's number.
TEST(EditRulesXml, AnItemNeedsItsFieldNumber) {
  ASSERT_NO_FATAL_FAILURE(Start(kXml));
  const int32_t idc = InsertRecordTxtField(2, -1, 35, "", "19700101");
  ExpectRefused([&] { return InsertRecordTxtField(2, idc, -1, "NAM_NM1", "SMITH"); },
                "Error: Type-2 record item NAM_NM1 needs its field number (30); the field number -1 chooses no "
                "item." + Unable(2),
                "NAM_NM1 with -1");
  EXPECT_EQ(InsertRecordTxtField(2, idc, 30, "NAM_NM1", "SMITH"), idc);
  ASSERT_NO_FATAL_FAILURE(ReadAfresh());
  EXPECT_EQ(Field(2, idc, 30), "SMITH");
  SetAnsiNistItlVersion(2000, 0);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, EditRules, testing::Values(kTraditional, kXml),
                         [](const testing::TestParamInfo<int> &i) {
                           return std::string(i.param ? "Xml" : "Traditional");
                         });

}  // namespace

// ---- The same requests in both encodings ----

namespace {

// What a request leaves: whether it was taken, its last error, and each field read before it and, after a
// write and a fresh read, after it. The encodings' values are compared where either changed: the defaults of
// a new record differ between them.
struct Change {
  std::string field, before, after;
};
struct Outcome {
  bool taken = false;
  int32_t result = 0;
  std::string error;
  std::vector<Change> changes;
};

std::string Describe(const Outcome &o) {
  std::string s = (o.taken ? "taken, " : "refused, ") + std::to_string(o.result) + ", '" + o.error + "'\n";
  for (const Change &c : o.changes) s += c.field + ": " + c.before + " -> " + c.after + "; ";
  return s;
}

// The values after the request of every field that it changed in either encoding.
std::pair<std::string, std::string> ChangedValues(const Outcome &t, const Outcome &x) {
  std::pair<std::string, std::string> out;
  for (const Change &a : t.changes)
    for (const Change &b : x.changes)
      if (a.field == b.field && (a.before != a.after || b.before != b.after)) {
        out.first += a.field + "=" + a.after + " ";
        out.second += b.field + "=" + b.after + " ";
      }
  return out;
}

// The fields read back of a record: its header items (Types 3 to 8) or fields 3, 6, 7 and 11 of a tagged record
// (its image fields where the type has them), and its data. Finger positions read as six, a missing one as 255.
std::vector<std::pair<std::string, std::string>> Snapshot(int type, int idc, bool wholeHeader) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!CheckIfRecordTypeExists(type)) return out;
  out.push_back({"records", std::to_string(ReadNumberOfRecords(type))});
  std::vector<int> fields;
  // A new record's IMP, ISR, IMT, IMD, PCN, IMR and SIG are the defaults of each encoding.
  if (type >= 3 && type <= 6) fields = wholeHeader ? std::vector<int>{3, 4, 5, 6, 7, 8} : std::vector<int>{4, 6, 7, 8};
  if (type == 7) fields = wholeHeader ? std::vector<int>{3, 4, 5, 6, 7, 8, 9} : std::vector<int>{7, 8, 9};
  if (type == 8) fields = wholeHeader ? std::vector<int>{3, 4, 5, 6, 7} : std::vector<int>{6, 7};
  if (type == 2) fields = {30, 35, 39};
  if (type >= 10) fields = {3, 6, 7, 11};
  for (int f : fields) {
    std::string v = Field(type, idc, f);
    if (type <= 6 && f == 4 && !v.empty())
      for (size_t n = static_cast<size_t>(std::count(v.begin(), v.end(), ',')); n < 5; ++n) v += ",255";
    out.push_back({std::to_string(f), v});
  }
  out.push_back({"data", std::to_string(ReadSizeOfRecordBinaryField(type, idc)) + ":" + Data(type, idc)});
  return out;
}

// Types whose records hold their data alone: their fields 6, 7 and 11 are no line lengths or compression.
bool DataOnly(int type) { return type == 11 || type == 12 || type == 21 || type == 22 || type == 99; }

// Makes the transaction: one record of `type` (IDC 0), then `request` with the IDC of that record.
Outcome Run(int encoding, int type, const std::function<int32_t(int32_t existing)> &request, int32_t readIdc,
            bool wholeHeader) {
  Outcome o;
  Start(encoding);
  int32_t existing = -1;
  if (type == 2)
    existing = InsertRecordTxtField(2, -1, 35, "", "19700101");
  else
    existing = Put(type, -1, kPixels, "NONE", 0, 4, 3);
  EXPECT_EQ(LastError(), kOk) << kEncodingName[encoding] << " Type-" << type;
  // Fields other than the image's, which new image data for the record keeps.
  struct Set {
    int field;
    const char *value;
  };
  std::vector<Set> kept;
  if (type >= 3 && type <= 6) kept = {{3, "1"}, {4, "2,3"}, {5, "0"}};
  if (type == 7) kept = {{3, "2"}};
  if (type == 8) kept = {{3, "1"}};
  if (type >= 10 && !DataOnly(type)) kept = {{3, "1"}};
  for (const Set &k : kept) {
    InsertRecordTxtField(type, existing, k.field, "", k.value);
    EXPECT_EQ(LastError(), kOk) << kEncodingName[encoding] << " Type-" << type << " field " << k.field;
  }
  const auto before = Snapshot(type, readIdc < 0 ? existing : readIdc, wholeHeader);
  o.result = request(existing);
  o.error = LastError();
  o.taken = o.error == kOk;
  SetCorvaneTryToDecodeBinaryField(1);
  const std::string bytes = Held();
  EXPECT_EQ(nisttest::Read(bytes), 1) << LastError();
  const auto after = Snapshot(type, readIdc < 0 ? existing : readIdc, wholeHeader);
  for (const auto &[name, value] : after) {
    std::string was = "<none>";
    for (const auto &[n, v] : before)
      if (n == name) was = v;
    o.changes.push_back({name, was, value});
  }
  return o;
}

struct Request {
  std::string what;
  int type;
  std::function<int32_t(int32_t existing)> call;
  int32_t readIdc;       // the record read back: -1 for the existing one
  bool compareResult;    // InsertRecordTxtField's result differs by encoding for records holding image data
  bool ownWords;         // both refuse, each in its encoding's words
  bool compareValues = true;
};

// The outcomes in the traditional and in the XML encoding, for further checks.
std::pair<Outcome, Outcome> ExpectSameInBoth(const Request &r) {
  Outcome t = Run(kTraditional, r.type, r.call, r.readIdc, r.readIdc < 0);
  Outcome x = Run(kXml, r.type, r.call, r.readIdc, r.readIdc < 0);
  SCOPED_TRACE(r.what + "\ntraditional: " + Describe(t) + "\nXML: " + Describe(x));
  EXPECT_EQ(t.taken, x.taken);
  if (r.compareResult) {
    EXPECT_EQ(t.result, x.result);
  }
  if (r.ownWords) {
    EXPECT_TRUE(!t.taken && !x.taken);
  } else {
    EXPECT_EQ(t.error, x.error);
  }
  if (r.compareValues) {
    const auto [traditional, xml] = ChangedValues(t, x);
    EXPECT_EQ(traditional, xml);
  }
  return {t, x};
}

// A field's value after the request, as read afresh; "<none>" when the snapshot has no such field.
std::string After(const Outcome &o, const std::string &field) {
  for (const Change &c : o.changes)
    if (c.field == field) return c.after;
  return "<none>";
}

std::string KeyText(const char *name, int code) { return "'" + Text(name) + "' " + std::to_string(code); }

}  // namespace

// Every image insertion of Types 3 to 8, 10 to 17 and 99: new and existing records, raw, nil and empty data,
// codes -1 to 7 and names, probing on and off.
TEST(EditRulesBothEncodings, ImageInsertions) {
  const std::vector<const char *> names = {nullptr, "", "NONE", "WSQ20", "WSQ", "JPEGB", "JP2", "PNG", "png", "BOGUS"};
  const std::vector<uint8_t> empty;
  int compared = 0;
  for (int type : {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 99}) {
    for (int target : {-1, 0}) {
      for (int dataKind : {0, 1, 2}) {
        for (int code = -1; code <= 7; ++code) {
          for (const char *name : code == -1 ? names : std::vector<const char *>{nullptr, "PNG"}) {
            for (int probing : {1, 0}) {
              const std::string what = "Type-" + std::to_string(type) + (target < 0 ? " new" : " existing") +
                                       (dataKind == 0 ? " raw" : dataKind == 1 ? " nil" : " empty") + " data, " +
                                       KeyText(name, code) + (probing ? ", probing" : ", not probing");
              const auto call = [=, &empty](int32_t existing) {
                SetCorvaneTryToDecodeBinaryField(probing);
                const int32_t idc = target < 0 ? -1 : existing;
                if (dataKind == 1) return InsertRecordBinaryFieldFromMemory(type, idc, nullptr, 5, name, code, 4, 3);
                return Put(type, idc, dataKind == 0 ? kPixels : empty, name, code);
              };
              // Without data a new record holds its header or skeleton (traditional) or its identity alone
              // (XML); an existing one is kept.
              ExpectSameInBoth({what, type, call, target < 0 ? 1 : -1, true, false, dataKind == 0 || target == 0});
              ++compared;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
}

// Text edits of existing records: every header item of Types 3 to 8 by number and by name with good and bad
// values, and number and name pairs, in Types 2 and 14 too.
TEST(EditRulesBothEncodings, TextEdits) {
  struct Choice {
    int number;
    const char *name;
    bool ownWords;  // refused in both, in each encoding's words (a number or name that chooses no field)
  };
  const std::vector<std::string> values = {"7",   "0",  "255",  "256", "65535", "65536",         "abc",
                                           "",    "-5", "1,2",  "007", "1000",  "1,2,3,4,5,6,7", " 7"};
  auto header = [](int type) {
    // Type-7 IMD, PCN and IMR have no XML element (docs/editing.md).
    std::vector<Choice> c = {{2, "", true}, {1, "", true}, {-1, "BOGUS", true}, {-1, "", true}};
    const std::vector<const char *> names =
        type <= 6   ? std::vector<const char *>{"IMP", "FGP", "FGP1", "FGP2", "FGP6", "ISR", "HLL", "VLL",
                                                type <= 4 ? "GCA" : "BCA"}
        : type == 7 ? std::vector<const char *>{"IMT", "HLL", "VLL", "GCA"}
                    : std::vector<const char *>{"SIG", "SRT", "ISR", "HLL", "VLL"};
    for (const char *n : names) c.push_back({-1, n, false});
    const int last = type <= 6 ? 8 : type == 7 ? 9 : 7;
    for (int f = 3; f <= last; ++f)
      if (type != 7 || f < 4 || f > 6) c.push_back({f, "", false});
    c.push_back({last + 1, "", true});
    if (type <= 6) {
      c.push_back({4, "FGP2", false});  // an item of the field
      c.push_back({5, "FGP1", false});  // an item of another field: the number chooses
      c.push_back({6, "IMP", false});   // another field's name: the number chooses
      c.push_back({3, "HLL", false});
    }
    return c;
  };
  // XML takes a header item's number in the schema's forms (" 7"), as its reader reads it, where the traditional
  // header takes digits alone (FieldsPicturesAreDrawnFrom and HeaderItemNumbersInTheSchemasFormsAreTakenBack).
  int compared = 0;
  for (int type : {3, 4, 5, 6, 7, 8}) {
    for (const Choice &c : header(type)) {
      for (const std::string &v : values) {
        if (v == " 7" && !c.ownWords) continue;
        const std::string what = "Type-" + std::to_string(type) + " (" + std::to_string(c.number) + ", '" + c.name +
                                 "') = '" + v + "'";
        ExpectSameInBoth({what, type,
                          [=](int32_t existing) {
                            return InsertRecordTxtField(type, existing, c.number, c.name, v.c_str());
                          },
                          -1, false, c.ownWords});
        ++compared;
      }
    }
  }
  struct Tagged {
    int type;
    Choice choice;
    const char *value;
  } tagged[] = {
      {2, {39, "DOB", false}, "F"},          {2, {-1, "DOB", false}, "19800101"}, {2, {35, "", false}, "19800101"},
      {2, {39, "", false}, "M"},             {2, {30, "NAM_NM1", false}, "SMITH"}, {2, {0, "DOB", true}, "x"},
      {2, {-1, "NAM_NM1", true}, "SMITH"},   {2, {-1, "BOGUS", true}, "x"},
      {14, {-1, "IMP", false}, "1"},         {14, {6, "IMP", false}, "5"},         {14, {3, "HLL", false}, "2"},
      {14, {11, "", false}, "WSQ20"},        {14, {0, "IMP", true}, "1"},
  };
  for (const Tagged &t : tagged) {
    const std::string what = "Type-" + std::to_string(t.type) + " (" + std::to_string(t.choice.number) + ", '" +
                             t.choice.name + "') = '" + t.value + "'";
    ExpectSameInBoth({what, t.type,
                      [=](int32_t existing) {
                        return InsertRecordTxtField(t.type, existing, t.choice.number, t.choice.name, t.value);
                      },
                      -1, t.type == 2, t.choice.ownWords});
    ++compared;
  }
  // The finger positions as each encoding's reader shows them ("2,3,255,255,255,255" or "2, 3, 255, 255, 255,
  // 255"), written back as read and with the first position changed, by number and by name; and one position.
  for (int type : {3, 4, 5, 6}) {
    for (const Choice &c : {Choice{4, "", false}, Choice{-1, "FGP", false}}) {
      for (const char *first : {"", "9"}) {
        const std::string what = "Type-" + std::to_string(type) + " (" + std::to_string(c.number) + ", '" + c.name +
                                 "') = the text read" + (*first ? ", its first position " + std::string(first) : "");
        ExpectSameInBoth({what, type,
                          [=](int32_t existing) {
                            std::string shown = Text(ReadRecordTxtField(type, existing, 4, ""));
                            if (*first) shown.replace(0, shown.find(','), first);
                            return InsertRecordTxtField(type, existing, c.number, c.name, shown.c_str());
                          },
                          -1, false, false});
        ++compared;
      }
    }
    ExpectSameInBoth({"Type-" + std::to_string(type) + " FGP2 = the text read", type,
                      [=](int32_t existing) {
                        const std::string shown = Text(ReadRecordTxtField(type, existing, -1, "FGP2"));
                        return InsertRecordTxtField(type, existing, -1, "FGP2", shown.c_str());
                      },
                      -1, false, false});
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// ---- Line lengths and IDCs without a record ----

// A width or height is refused where the record cannot store it: beyond the two-byte header items of Types 3 to
// 8, and below 0 or beyond the five digits of the line-length fields of Types 10, 13 to 17, 19 and 20. Types 11,
// 12, 21, 22 and 99 store none and take any. A refusal names the field and changes nothing; a length taken reads
// back as given.
TEST(EditRulesBothEncodings, LineLengths) {
  struct Length {
    int32_t value;
    bool headerTakes, fieldTakes;  // Types 3 to 8; Types 10 to 99
  } lengths[] = {{0, true, true},           {1, true, true},          {65535, true, true},
                 {65536, false, true},      {99999, false, true},     {100000, false, false},
                 {-1, false, false},        {-7, false, false},       {INT32_MAX, false, false},
                 {INT32_MIN, false, false}};
  for (int type : {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 99}) {
    const bool header = type <= 8;
    const int hllField = type == 7 ? 7 : 6;
    for (const Length &l : lengths) {
      for (const bool height : {false, true}) {
        for (const int target : {-1, 0}) {
          const std::string what = "Type-" + std::to_string(type) + (target < 0 ? " new" : " existing") +
                                   (height ? " height " : " width ") + std::to_string(l.value);
          const auto call = [=](int32_t existing) {
            return Put(type, target < 0 ? -1 : existing, kPixels, "NONE", 0, height ? 4 : l.value,
                       height ? l.value : 3);
          };
          const auto [t, x] = ExpectSameInBoth({what, type, call, target < 0 ? 1 : -1, true, false});
          const bool takes = header ? l.headerTakes : DataOnly(type) || l.fieldTakes;
          const std::string item = height ? "VLL" : "HLL";
          const std::string n = std::to_string(type);
          const std::string refusal =
              header ? "Error: Type-" + n + " record header item " + item + " takes a decimal number from 0 to 65535."
                     : "Error: Type-" + n + " record field " + item + " takes a decimal number from 0 to 99999.";
          EXPECT_EQ(t.error, takes ? kOk : refusal + Unable(type)) << what;
          EXPECT_EQ(x.error, takes ? kOk : refusal + Unable(type)) << what;
          if (!takes) {
            EXPECT_EQ(t.result, 0) << what;
            EXPECT_EQ(After(t, "records"), "1") << what;
            EXPECT_EQ(After(x, "records"), "1") << what;
          } else if (!DataOnly(type)) {
            const std::string field = std::to_string(hllField + (height ? 1 : 0));
            EXPECT_EQ(After(t, field), std::to_string(l.value)) << what;
            EXPECT_EQ(After(x, field), std::to_string(l.value)) << what;
          }
        }
      }
    }
  }
}

// An IDC no record of the type has. Image data makes a new record under the next free IDC in the traditional
// encoding and is refused with -1 in XML; a text edit is refused with the not-found message in both, with 0 in
// the traditional encoding and -1 in XML, except that a traditional Type-2 edit makes a new record.
TEST(EditRulesBothEncodings, IdcWithoutARecord) {
  constexpr int32_t kNoRecord = 7;
  const auto notFound = [](int type) {
    const std::string n = std::to_string(type);
    return "Error: Type-" + n + " record with supplied IDC (Image Designation Character) = " +
           std::to_string(kNoRecord) + " was not found in NIST file.\nUnable to Read Type-" + n + " Record";
  };
  const std::string pixels(kPixels.begin(), kPixels.end());
  for (int type : {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 99}) {
    const std::string what = "Type-" + std::to_string(type) + " image data";
    const auto call = [=](int32_t) { return Put(type, kNoRecord, kPixels, "NONE", 0); };
    const Outcome t = ::Run(kTraditional, type, call, 1, true);
    const Outcome x = ::Run(kXml, type, call, 1, true);
    EXPECT_EQ(t.error, kOk) << what;
    EXPECT_EQ(t.result, 1) << what;
    EXPECT_EQ(After(t, "records"), "2") << what;
    EXPECT_EQ(After(t, "data"), std::to_string(pixels.size()) + ":" + pixels) << what;
    EXPECT_EQ(x.error, notFound(type)) << what;
    EXPECT_EQ(x.result, -1) << what;
    EXPECT_EQ(After(x, "records"), "1") << what;
  }
  struct Edit {
    int type, field;
    const char *value;
  } edits[] = {{2, 39, "M"}, {3, 3, "1"},  {4, 5, "1"},  {5, 3, "1"},  {6, 3, "1"},  {7, 3, "1"},
               {8, 3, "1"},  {10, 3, "1"}, {13, 3, "1"}, {14, 3, "1"}, {15, 3, "1"}, {17, 3, "1"}};
  for (const Edit &ed : edits) {
    const std::string what = "Type-" + std::to_string(ed.type) + " field " + std::to_string(ed.field);
    const auto call = [=](int32_t) { return InsertRecordTxtField(ed.type, kNoRecord, ed.field, "", ed.value); };
    const Outcome t = ::Run(kTraditional, ed.type, call, 1, true);
    const Outcome x = ::Run(kXml, ed.type, call, 1, true);
    if (ed.type == 2) {
      EXPECT_EQ(t.error, kOk) << what;
      EXPECT_EQ(t.result, 1) << what;
      EXPECT_EQ(After(t, "records"), "2") << what;
      EXPECT_EQ(After(t, "39"), "M") << what;
    } else {
      EXPECT_EQ(t.error, notFound(ed.type)) << what;
      EXPECT_EQ(t.result, 0) << what;
      EXPECT_EQ(After(t, "records"), "1") << what;
    }
    EXPECT_EQ(x.error, notFound(ed.type)) << what;
    EXPECT_EQ(x.result, -1) << what;
    EXPECT_EQ(After(x, "records"), "1") << what;
  }
}

// "HPS" and "VPS" name fields 9 and 10 of a record the transaction holds, in both encodings; a new record takes
// them in XML only, the traditional encoding refusing them as names its dictionary lacks, bytes unchanged.
TEST(EditRulesBothEncodings, PixelScaleNames) {
  for (int type : {10, 13, 14, 15, 16, 17, 19, 20}) {
    for (const auto &[name, field] : {std::pair{"HPS", 9}, std::pair{"VPS", 10}}) {
      for (int encoding : {kTraditional, kXml}) {
        const std::string what = std::string(kEncodingName[encoding]) + " Type-" + std::to_string(type) + " " + name;
        Start(encoding);
        const int32_t idc = Put(type, -1, kPixels, "NONE", 0);
        ASSERT_EQ(LastError(), kOk) << what;
        InsertRecordTxtField(type, idc, -1, name, "250");
        EXPECT_EQ(LastError(), kOk) << what;
        const std::string held = Held();
        const int32_t made = InsertRecordTxtField(type, -1, -1, name, "260");
        const std::string error = LastError();
        const std::string after = Held();
        ASSERT_NO_FATAL_FAILURE(ReadAfresh());
        EXPECT_EQ(Field(type, idc, field), "250") << what;
        if (encoding == kXml) {
          EXPECT_EQ(error, kOk) << what;
          EXPECT_EQ(ReadNumberOfRecords(type), 2) << what;
          EXPECT_EQ(Field(type, made, field), "260") << what;
        } else {
          const std::string n = std::to_string(type);
          EXPECT_EQ(made, 0) << what;
          EXPECT_EQ(error, "Error: Type-" + n + " record with name " + name +
                               " was not found in NIST file.\nUnable to Insert Type" + n + " Record")
              << what;
          EXPECT_TRUE(after == held) << what;
        }
      }
    }
  }
}

// A fingerprint record made without image data reads its finger positions ("0,255,255,255,255,255") and takes
// them back, as a whole and one at a time, in both encodings; new data then keeps them. (A text edit's result
// differs by encoding here: 1 against the IDC.)
TEST(EditRulesBothEncodings, FingerPositionsOfARecordWithoutImageData) {
  struct Step {
    const char *what;
    std::function<void(int type, int32_t idc)> call;
    const char *alone, *inTurn;  // finger positions read afresh, on a fresh record and after the steps before
  };
  const Step steps[] = {
      {"the text read",
       [](int type, int32_t idc) {
         const std::string shown = Text(ReadRecordTxtField(type, idc, 4, ""));
         InsertRecordTxtField(type, idc, 4, "", shown.c_str());
       },
       "0,255,255,255,255,255", "0,255,255,255,255,255"},
      {"FGP2 = 9", [](int type, int32_t idc) { InsertRecordTxtField(type, idc, -1, "FGP2", "9"); },
       "0,9,255,255,255,255", "0,9,255,255,255,255"},
      {"FGP = 2, 3", [](int type, int32_t idc) { InsertRecordTxtField(type, idc, -1, "FGP", "2, 3"); },
       "2,3,255,255,255,255", "2,3,255,255,255,255"},
      {"new image data", [](int type, int32_t idc) { EXPECT_EQ(Put(type, idc, kPixels, "NONE", 0), idc); },
       "0,255,255,255,255,255", "2,3,255,255,255,255"},
  };
  for (int type : {3, 4, 5, 6}) {
    for (int encoding : {kTraditional, kXml}) {
      for (bool inTurn : {false, true}) {
        Start(encoding);
        const int32_t idc = InsertRecordBinaryFieldFromMemory(type, -1, nullptr, 0, "NONE", 0, 0, 0);
        ASSERT_EQ(LastError(), kOk);
        for (const Step &s : steps) {
          const std::string what = std::string(kEncodingName[encoding]) + " Type-" + std::to_string(type) + ": " +
                                   s.what + (inTurn ? " (in turn)" : "");
          if (!inTurn) {
            Start(encoding);
            ASSERT_EQ(InsertRecordBinaryFieldFromMemory(type, -1, nullptr, 0, "NONE", 0, 0, 0), idc);
          }
          s.call(type, idc);
          EXPECT_EQ(LastError(), kOk) << what;
          ReadAfresh();
          EXPECT_EQ(Field(type, idc, 4), inTurn ? s.inTurn : s.alone) << what;
        }
      }
    }
  }
}

// ---- The fields pictures are drawn from ----

namespace {

// The image call's answer (its last error) for the value given as the width, height or compression name of a
// new record of the type. A line length that is no 32-bit decimal number cannot be passed to it: its answer
// for -1 stands for it.
std::string ImageCallAnswer(int encoding, int type, const std::string &mnemonic, const std::string &value) {
  Start(encoding);
  if (mnemonic == "CGA") {
    Put(type, -1, kPixels, value.c_str(), -1);
  } else {
    int32_t length = -1;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (ec != std::errc() || end != value.data() + value.size()) length = -1;
    Put(type, -1, kPixels, "NONE", 0, mnemonic == "HLL" ? length : 4, mnemonic == "VLL" ? length : 3);
  }
  return LastError();
}

// A number or token as the XML schema reads it: white space around it collapsed away, and of an integer a
// leading '+' and leading zeros; a '-' only before zeros alone.
std::string SchemaValue(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  std::string v = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  const std::string digits = v[0] == '+' || v[0] == '-' ? v.substr(1) : v;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return v;
  if (v[0] == '-' && digits.find_first_not_of('0') != std::string::npos) return v;
  return digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
}

}  // namespace

// A text edit of a field that a picture is drawn from (the line lengths, the compression and the bits per pixel
// of uncompressed data) takes what the image call takes for it and is refused with the image call's message, in
// both encodings, in a record holding image data, one without and a new one: a line length of at most five
// digits, a compression name (not a code: these records store names). XML reads a number or token as its schema
// does (" 7" and "+7" are 7), the traditional encoding as written. A value taken reads back as given after a
// write and a fresh read; a refusal changes nothing. Fields no picture is drawn from take any text.
TEST(EditRulesBothEncodings, FieldsPicturesAreDrawnFromTakeWhatTheImageCallTakes) {
  struct Drawn {
    int type, field;
    const char *mnemonic;
  };
  std::vector<Drawn> drawn;
  for (int type : {10, 13, 14, 15, 16, 17, 19, 20}) {
    drawn.push_back({type, 6, "HLL"});
    drawn.push_back({type, 7, "VLL"});
    drawn.push_back({type, 11, "CGA"});
    if (type >= 13 && type <= 17) drawn.push_back({type, 12, "BPX"});  // Type-10 states a colour space there
  }
  // Not drawn from: a colour space, the bits per pixel of types drawn as 8-bit grey, a pixel density.
  const Drawn other[] = {{10, 12, "CSP"}, {19, 12, "BPX"}, {20, 12, "BPX"}, {14, 9, "THPS"}};
  const std::vector<std::string> values = {"100000", "abc",   "-5",    "4294967336", "",      " 7",    "+7",
                                           "0x10",   "1000",  "99999", "0",          "4",     "007",   "24",
                                           "WSQ20",  "PNG",   "NONE",  "1",          "wsq20", "JPEGL", "000040",
                                           "\n24\n", " PNG ", "+ 7",   "6",          " -00 ", "-07"};
  enum Target { WithData, WithoutData, NewRecord };
  int checked = 0;
  const auto check = [&](const Drawn &d, bool isDrawn, const std::string &value, Target target, bool byName) {
    std::string expected[2];
    const std::string mnemonic = d.mnemonic;
    for (int encoding : {kTraditional, kXml}) {
      const std::string read = encoding == kXml ? SchemaValue(value) : value;
      const bool digits = !read.empty() && read.find_first_not_of("0123456789") == std::string::npos;
      if (!isDrawn)
        expected[encoding] = kOk;
      else if (mnemonic == "CGA")
        expected[encoding] = digits ? kUnknownCompression : ImageCallAnswer(encoding, d.type, d.mnemonic, read);
      else if (mnemonic != "BPX")
        expected[encoding] = read.size() <= 5 ? ImageCallAnswer(encoding, d.type, d.mnemonic, read)
                                              : ImageCallAnswer(encoding, d.type, d.mnemonic, "100000");
      else  // no image call sets it: as many digits as it is read with
        expected[encoding] = read.size() <= 3 && (digits || read.empty())
                                 ? kOk
                                 : "Error: Type-" + std::to_string(d.type) + " record field BPX takes at most 3 "
                                   "decimal digits." + Unable(d.type);
    }
    for (int encoding : {kTraditional, kXml}) {
      const std::string what = std::string(kEncodingName[encoding]) + " Type-" + std::to_string(d.type) + " " +
                               d.mnemonic + (byName ? " by name" : " by number") + " = '" + value + "', " +
                               (target == WithData ? "record with data" : target == WithoutData ? "record without data"
                                                                                              : "new record");
      Start(encoding);
      const int32_t existing = target == WithoutData
                                   ? InsertRecordBinaryFieldFromMemory(d.type, -1, nullptr, 0, "NONE", 0, 0, 0)
                                   : Put(d.type, -1, kPixels, "NONE", 0);
      ASSERT_EQ(LastError(), kOk) << what;
      const std::string before = Held();
      const int32_t result = InsertRecordTxtField(d.type, target == NewRecord ? -1 : existing,
                                                  byName ? -1 : d.field, byName ? d.mnemonic : "", value.c_str());
      EXPECT_EQ(LastError(), expected[encoding]) << what;
      if (LastError() != kOk) {
        EXPECT_EQ(result, 0) << what;
        EXPECT_TRUE(Held() == before) << what << ": the transaction changed";
        continue;
      }
      const int32_t idc = target == NewRecord ? result : existing;
      ASSERT_NO_FATAL_FAILURE(ReadAfresh());
      EXPECT_EQ(Text(ReadRecordTxtField(d.type, idc, d.field, "")), value) << what;
      ++checked;
    }
  };
  for (const Drawn &d : drawn)
    for (size_t v = 0; v < values.size(); ++v)
      for (Target target : {WithData, WithoutData, NewRecord}) check(d, true, values[v], target, v % 2 == 1);
  for (const Drawn &d : other)
    for (const char *value : {"abc", "-5"}) check(d, false, value, WithData, false);
  EXPECT_GT(checked, 0);
}

// The header items IMP, FGP (whole and each position) and ISR of Types 3 to 6, read from XML in a form the
// schema reads as a number from 0 to 255 (blanks around it, a leading "+" or zeros, a sign before zeros alone,
// CDATA), are taken back as the reader gives them: the item then holds the number. A form that stands for no
// such number is refused with the item's message and changes nothing. The traditional encoding takes the text
// as written: digits alone.
TEST(EditRulesXml, HeaderItemNumbersInTheSchemasFormsAreTakenBack) {
  struct Form {
    const char *written;  // as the document holds it
    int number;           // what the schema reads it as, -1 for no number from 0 to 255
  };
  const Form forms[] = {{"+3", 3},  {" 03 ", 3},  {"-0", 0},   {" -00 ", 0}, {"<![CDATA[ 3 ]]>", 3},
                        {"003", 3}, {"\n+255\t", 255}, {"-1", -1}, {"256", -1}, {"3.0", -1}, {"", -1}, {"+-3", -1}};
  const char *const kElements[] = {"", "", "", "itl:PackageLowResolutionGrayscaleImageRecord",
                                   "itl:PackageHighResolutionGrayscaleImageRecord",
                                   "itl:PackageLowResolutionBinaryImageRecord",
                                   "itl:PackageHighResolutionBinaryImageRecord"};
  struct Item {
    const char *mnemonic;
    int field, position;  // the finger position the form stands in (FGP whole: the first), else 0
    bool byName;
  };
  const Item items[] = {{"IMP", 3, 0, false}, {"FGP", 4, 1, false}, {"FGP1", 4, 1, true}, {"FGP2", 4, 2, true},
                        {"FGP3", 4, 3, true}, {"FGP4", 4, 4, true}, {"FGP5", 4, 5, true}, {"FGP6", 4, 6, true},
                        {"ISR", 5, 0, false}};
  SetCorvaneErrorReportMode(0);
  int taken = 0;
  for (int type = 3; type <= 6; ++type)
    for (const Item &item : items)
      for (const Form &form : forms) {
        using xmltest::El;
        const std::string mnemonic = item.mnemonic;
        const auto at = [&](const std::string &m, int position, const char *otherwise) {
          const bool here = m == "FGP" ? item.position == position : mnemonic == m;
          return here ? std::string(form.written) : otherwise;
        };
        std::string positions;
        for (int p = 1; p <= 6; ++p) positions += El("biom:FingerPositionCode", at("FGP", p, "7"));
        const std::string image =
            El("biom:FingerprintImage",
               {El("biom:FingerprintImageImpressionCaptureCategoryCode", at("IMP", 0, "1")),
                El("biom:FingerprintImagePosition", positions),
                El("biom:ImageCaptureDetail", El("biom:CaptureResolutionCode", at("ISR", 0, "1")))});
        const std::string what = "Type-" + std::to_string(type) + " " + mnemonic + " written '" + form.written + "'";
        ASSERT_EQ(xmltest::ReadXml(xmltest::Package(xmltest::Type1(xmltest::ContentSummary({{type, "1"}})) +
                                                    xmltest::Record(kElements[type], type, "1", image))),
                  1)
            << what << ": " << LastError();
        const int field = item.byName ? -1 : item.field;
        const char *name = item.byName ? item.mnemonic : "";
        const std::string shown = Text(ReadRecordTxtField(type, 1, field, name));
        const std::string before = Held();
        const int32_t result = InsertRecordTxtField(type, 1, field, name, shown.c_str());
        if (form.number < 0) {
          const std::string takes = mnemonic == "FGP" ? "one to six decimal numbers from 0 to 255 separated by commas"
                                                      : "a decimal number from 0 to 255";
          EXPECT_EQ(result, 0) << what;
          EXPECT_EQ(LastError(), "Error: Type-" + std::to_string(type) + " record header item " + mnemonic +
                                     " takes " + takes + "." + Unable(type))
              << what;
          EXPECT_TRUE(Held() == before) << what << ": the transaction changed";
          continue;
        }
        EXPECT_EQ(result, 1) << what << ", taken back as '" << shown << "'";
        EXPECT_EQ(LastError(), kOk) << what;
        ASSERT_NO_FATAL_FAILURE(ReadAfresh());
        const std::string number = std::to_string(form.number);
        EXPECT_EQ(Text(ReadRecordTxtField(type, 1, field, name)),
                  mnemonic == "FGP" ? number + ", 7, 7, 7, 7, 7" : number)
            << what;
        ++taken;
      }
  EXPECT_GT(taken, 0);
  // The traditional encoding: the text as written, digits alone.
  Start(kTraditional);
  const int32_t idc = InsertRecordBinaryFieldFromMemory(4, -1, kPixels.data(), 12, "NONE", 0, 4, 3);
  ASSERT_EQ(LastError(), kOk);
  for (const Form &form : forms) {
    const std::string written = form.written;
    if (written.starts_with("<!")) continue;
    const bool digits = !written.empty() && written.find_first_not_of("0123456789") == std::string::npos;
    const bool takes = digits && form.number >= 0;
    const std::string before = Held();
    EXPECT_EQ(InsertRecordTxtField(4, idc, 3, "", form.written), takes ? 1 : 0) << "traditional '" << written << "'";
    if (takes) {
      EXPECT_EQ(Text(ReadRecordTxtField(4, idc, 3, "")), std::to_string(form.number)) << written;
    } else {
      EXPECT_TRUE(Held() == before) << "traditional '" << written << "': the transaction changed";
    }
  }
}

// ---- The record type, the record, the field and the value, in that order ----

// A text edit is checked for its record type first, then for its record, its field and its value, with one
// message for each in both encodings: a number that is no record type, and a type the transaction holds no
// record of (where the edit does not make the type's first record), get the type's not-found message and 0,
// whatever the field and value; an IDC no record of the type has gets its not-found message whatever the field
// and value (0 in the traditional encoding, -1 in XML). Nothing changes.
TEST(EditRulesBothEncodings, TheTypeThenTheRecordThenTheFieldThenTheValue) {
  const auto typeNotFound = [](int type) {
    return "Error: Record Type-" + std::to_string(type) + " was not found in NIST file.\nUnable to Read Record";
  };
  const auto idcNotFound = [](int type, int idc) {
    const std::string n = std::to_string(type);
    return "Error: Type-" + n + " record with supplied IDC (Image Designation Character) = " + std::to_string(idc) +
           " was not found in NIST file.\nUnable to Read Type-" + n + " Record";
  };
  struct Request {
    int field;
    const char *name, *value;
  };
  // A field and value taken, a field that is none, and a value a line length or header item refuses.
  const Request requests[] = {{3, "", "1"}, {999, "", "1"}, {-1, "NOSUCH", "1"}, {6, "", "abc"}, {-1, "HLL", "-5"}};
  int checked = 0;
  for (int encoding : {kTraditional, kXml}) {
    const auto expect = [&](const std::string &what, int type, int32_t idc, const Request &r,
                            const std::string &message, int32_t result) {
      const std::string before = Held();
      EXPECT_EQ(InsertRecordTxtField(type, idc, r.field, r.name, r.value), result)
          << kEncodingName[encoding] << " " << what;
      EXPECT_EQ(LastError(), message) << kEncodingName[encoding] << " " << what;
      EXPECT_TRUE(Held() == before) << kEncodingName[encoding] << " " << what << ": the transaction changed";
      ++checked;
    };
    for (const Request &r : requests) {
      const std::string request = " field " + std::to_string(r.field) + " '" + r.name + "' = '" + r.value + "'";
      // No record type.
      Start(encoding);
      for (int type : {-1, 0, 23, 97, 100, INT32_MIN})
        for (int32_t idc : {-1, 0, 7})
          expect("Type " + std::to_string(type) + " IDC " + std::to_string(idc) + request, type, idc, r,
                 typeNotFound(type), 0);
      // Types the transaction lacks, for an IDC: only the traditional Type 2 and Type 9 make records there.
      for (int type : {3, 4, 8, 10, 13, 14, 17, 18, 22, 98, 99})
        expect("absent Type-" + std::to_string(type) + " IDC 7" + request, type, 7, r, typeNotFound(type), 0);
      // An IDC no record of a type held has.
      for (int type : {4, 10, 14, 18, 98}) {
        Start(encoding);
        if (type == 18 || type == 98)
          InsertRecordTxtField(type, -1, 4, "", "ORG");
        else
          Put(type, -1, kPixels, "NONE", 0);
        ASSERT_EQ(LastError(), kOk);
        expect("Type-" + std::to_string(type) + " IDC 7" + request, type, 7, r, idcNotFound(type, 7),
               encoding == kXml ? -1 : 0);
      }
    }
  }
  EXPECT_GT(checked, 0);
}

// ---- Differences the encodings keep ----

// An edit of the content list (1.003), which every edit writes itself: refused in the traditional encoding, by
// number and by mnemonic, each in its own words; taken in XML, changing nothing.
TEST(EditRulesBothEncodings, ContentListEditsDifferByEncoding) {
  const struct {
    int encoding, field;
    const char *name;
    int32_t result;
    std::string message;
  } cases[] = {
      {kTraditional, 3, "", 0,
       "Error: Type-1 record with record_field_number := 3 is invalid.\nUnable to Insert Type-1 Record"},
      {kTraditional, -1, "CNT", 0,
       "Error: Type-1 record with supplied record_field_name CNT is invalid.\nUnable to Insert Type1 Record"},
      {kXml, 3, "", 1, kOk},
      {kXml, -1, "CNT", 1, kOk},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(kEncodingName[c.encoding]) + (c.name[0] ? ", by mnemonic" : ", by number"));
    Start(c.encoding);
    Put(14, -1, kPixels, "NONE", 0);
    ASSERT_EQ(LastError(), kOk);
    const std::string before = Held();
    EXPECT_EQ(InsertRecordTxtField(1, 0, c.field, c.name, "1"), c.result);
    EXPECT_EQ(LastError(), c.message);
    EXPECT_TRUE(Held() == before) << "the transaction changed";
  }
}

// An edit of field 2, the record's IDC: the traditional encoding takes it in Types 2 and 9 alone, where the
// record's content-list entry changes with it and the result is the new IDC; it refuses it in the other types as a
// field number the type's edits do not take. XML refuses it in every type, its IDC given when the record is made.
TEST(EditRulesBothEncodings, IdcFieldEditsDifferByEncoding) {
  const auto make = [](int type) {
    if (type == 2) return InsertRecordTxtField(2, -1, 35, "", "19700101");
    if (type == 9) return InsertRecordBinaryFieldFromMemory(9, -1, nullptr, 0, nullptr, 0, 0, 0);
    if (type == 18) return InsertRecordTxtField(18, -1, 3, "DLS_UTY", "X");
    if (type == 98) return InsertRecordTxtField(98, -1, 3, "", "X");
    return Put(type, -1, kPixels, "NONE", 0);
  };
  const auto refusal = [](int encoding, int type) -> std::string {
    const std::string n = std::to_string(type);
    if (encoding == kXml)
      return "Error: Type-" + n + " record field 2 is the record's IDC, which the XML encoding gives when the record " +
             "is made." + Unable(type);
    if (type <= 8) return "Error: Type-" + n + " record supplied record_field_number 2 is invalid";
    return "Error: Type-" + n + " record with supplied record_field_number 2 number is invalid." + Unable(type);
  };
  for (const int encoding : {kTraditional, kXml}) {
    for (const int type : {2, 9, 4, 8, 10, 14, 18, 98, 99}) {
      SCOPED_TRACE(std::string(kEncodingName[encoding]) + ", Type-" + std::to_string(type));
      Start(encoding);
      const int32_t idc = make(type);
      ASSERT_EQ(LastError(), kOk);
      if (encoding == kXml || (type != 2 && type != 9)) {
        ExpectRefused([&] { return InsertRecordTxtField(type, idc, 2, "", "7"); }, refusal(encoding, type), "");
        continue;
      }
      ASSERT_EQ(InsertRecordTxtField(type, idc, 2, "", "7"), 7);
      EXPECT_EQ(LastError(), kOk);
      ASSERT_NO_FATAL_FAILURE(ReadAfresh());
      EXPECT_EQ(LastError(), kOk) << "the content list and the record disagree";
      EXPECT_EQ(ReadIDCofRecord(type, 1), 7);
      EXPECT_EQ(Text(ReadRecordTxtField(type, 7, 2, "")), "7");
    }
  }
}

// A new record once the next IDC would pass 2147483647 is refused in both encodings, each in its own words.
TEST(EditRulesBothEncodings, NoIdcLeftIsRefusedInEachEncodingsWords) {
  SetCorvaneErrorReportMode(0);
  const std::string traditional = nisttest::Transaction({{2, "2147483647", nisttest::Type2("2147483647")}});
  const std::string xml =
      xmltest::Package(xmltest::Type1(xmltest::ContentSummary({{2, "2147483647"}})) + xmltest::Type2("2147483647"));
  for (const int encoding : {kTraditional, kXml}) {
    const std::string &held = encoding == kXml ? xml : traditional;
    for (const int type : {2, 14}) {
      SCOPED_TRACE(std::string(kEncodingName[encoding]) + ", Type-" + std::to_string(type));
      SetAnsiNistItlVersion(2000, encoding);
      ASSERT_EQ(nisttest::Read(held), 1) << LastError();
      const std::string message =
          "Error: no IDC is left for a new record." +
          (encoding == kXml ? "\nUnable to Insert Type-" + std::to_string(type) + " Record" : std::string());
      ExpectRefused(
          [type] {
            return type == 2 ? InsertRecordTxtField(2, -1, 39, "", "M") : Put(14, -1, kPixels, "NONE", 0);
          },
          message, "");
    }
  }
}

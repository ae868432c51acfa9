// Every sample transaction loads whole: records and IDCs as the content list gives them, every field by number
// and by mnemonic, and every binary field at the place and size its record's length gives. The expectations
// come from an independent walk of the file's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"

using namespace nisttest;

namespace {

// One record as the independent walk sees it, before the library's view is compared with it.
struct Expected {
  int type = 0;
  std::string listedIdc;               // as the content list gives it
  std::map<int, std::string> fields;   // field number -> value, as the field table should show it
  // Empty (nullopt) when the record has no binary field; for fixed-header records it holds the
  // bytes after the header.
  std::optional<std::string> data;     // the binary field
  // Empty when the record has no compression field to copy; Signatures then finds no match and
  // checks nothing.
  std::string compression;             // the text of the record's compression field
};

struct Walk {
  // Type-1 fields by number, parsed from the bytes up to the first FS.
  std::map<int, std::string> type1;
  // Records in the order of the Type-1 content list, which is also their order in the file.
  std::vector<Expected> records;
};

bool IsFixed(int type) { return type >= 3 && type <= 8; }

// Returns the index of the first GS or FS at or after `from`, or `end` if there is none before it.
size_t SeparatorAt(const std::string &b, size_t from, size_t end) {
  while (from < end && b[from] != GS && b[from] != FS) ++from;
  return from;
}

// Fields of a tagged record in [begin, end): number -> value; N.999 runs to the byte before `end`.
std::map<int, std::string> TaggedFields(const std::string &b, size_t begin, size_t end, std::optional<std::string> *data) {
  // Each step reads a number between the next '.' and ':'. For example, "10.006:640" GS stores
  // fields[6] = "640", and pos moves past the GS.
  std::map<int, std::string> fields;
  size_t pos = begin;
  while (pos < end) {
    const size_t dot = b.find('.', pos), colon = b.find(':', pos);
    const int number = std::stoi(b.substr(dot + 1, colon - dot - 1));
    // N.999 takes everything from after its colon up to, but not including, the record's last byte
    // (the closing FS), separators included.
    if (number == 999) {
      *data = b.substr(colon + 1, end - 1 - (colon + 1));
      break;
    }
    const size_t sep = SeparatorAt(b, colon + 1, end);
    fields[number] = b.substr(colon + 1, sep - colon - 1);
    pos = sep + 1;
  }
  return fields;
}

// Header bytes print as unsigned decimals (0xFF gives "255"); Word is big-endian, so bytes 01 90
// give "400".
std::string Byte(const std::string &b, size_t at) { return std::to_string(static_cast<uint8_t>(b[at])); }
std::string Word(const std::string &b, size_t at) {
  return std::to_string(static_cast<uint8_t>(b[at]) * 256 + static_cast<uint8_t>(b[at + 1]));
}
std::string Bytes(const std::string &b, size_t at, int count, const char *joiner) {
  std::string out;
  // Bytes with an empty joiner concatenate the numbers, as PCN and IMR appear; with "," they list
  // like FGP.
  for (int i = 0; i < count; ++i) out += (i ? joiner : "") + Byte(b, at + static_cast<size_t>(i));
  return out;
}

// Header items of a fixed-header record as field texts.
std::map<int, std::string> FixedFields(int type, const std::string &b, size_t at, uint32_t len) {
  // Field 1 is the 4-byte length, and field 2 is the IDC byte right after it at offset 4.
  std::map<int, std::string> f{{1, std::to_string(len)}, {2, Byte(b, at + 4)}};
  if (type == 7) {
    f[3] = Byte(b, at + 5);
    f[4] = Byte(b, at + 6);
    // Type-7 header: IMT and IMD, then ten bytes and eleven bytes, then the two size words and a
    // final byte at offset 32.
    f[5] = Bytes(b, at + 7, 10, "");
    f[6] = Bytes(b, at + 17, 11, "");
    f[7] = Word(b, at + 28);
    f[8] = Word(b, at + 30);
    f[9] = Byte(b, at + 32);
  } else if (type == 8) {
    f[3] = Byte(b, at + 5);
    f[4] = Byte(b, at + 6);
    f[5] = Byte(b, at + 7);
    f[6] = Word(b, at + 8);
    f[7] = Word(b, at + 10);
  } else {
    f[3] = Byte(b, at + 5);
    // Types 3 to 6: the six finger-position bytes at offsets 6 to 11, joined with commas, then
    // ISR, two size words, and the compression byte at 17.
    f[4] = Bytes(b, at + 6, 6, ",");
    f[5] = Byte(b, at + 12);
    f[6] = Word(b, at + 13);
    f[7] = Word(b, at + 15);
    f[8] = Byte(b, at + 17);
  }
  return f;
}

// Upper bounds of the vendor field blocks of 9.004: 13–30, 31–55, 56–70, 71–99, 100–125, 126–150,
// 151–175, and 176 upward.
const char *VendorLabel(int field) {
  if (field <= 30) return "U (IAFIS)";
  if (field <= 55) return "U (Cogent Systems)";
  if (field <= 70) return "U (Motorola)";
  if (field <= 99) return "U (Sagem Morpho)";
  if (field <= 125) return "U (NEC)";
  if (field <= 150) return "U (M1-378)";
  if (field <= 175) return "U (Identix)";
  return "U (Unknown Vendor)";
}

Walk WalkTransaction(const std::string &b) {
  Walk w;
  std::optional<std::string> none;
  // Type 1 ends at the first FS in the file; the walk assumes Type 1 comes first.
  const size_t t1End = b.find(FS);
  w.type1 = TaggedFields(b, 0, t1End + 1, &none);
  // The Type-1 length is also the offset of the first record after it.
  size_t pos = static_cast<size_t>(std::stoul(w.type1.at(1)));
  const std::string &cnt = w.type1.at(3);
  // Starting at the first RS skips the subfield before it; each later subfield is "type US IDC".
  size_t entry = cnt.find(RS);
  while (entry != std::string::npos) {
    const size_t us = cnt.find(US, entry), next = cnt.find(RS, entry + 1);
    Expected r;
    r.type = std::stoi(cnt.substr(entry + 1, us - entry - 1));
    // The last entry has no RS after it, so its IDC runs to the end of the content list.
    r.listedIdc = cnt.substr(us + 1, (next == std::string::npos ? cnt.size() : next) - us - 1);
    if (IsFixed(r.type)) {
      uint32_t len = 0;
      // The 4-byte big-endian length; the whole record, header included, is `len` bytes.
      for (size_t i = 0; i < 4; ++i) len = len << 8 | static_cast<uint8_t>(b[pos + i]);
      const size_t h = static_cast<size_t>(FixedHeaderSize(r.type));
      r.fields = FixedFields(r.type, b, pos, len);
      r.data = b.substr(pos + h, len - h);
      // The compression text comes from the field holding it: 4 (SRT) for Type 8, 9 for Type 7,
      // and 8 for Types 3 to 6.
      r.compression = r.type == 8 ? r.fields[4] : r.fields[r.type == 7 ? 9 : 8];
      pos += len;
    } else {
      const size_t colon = b.find(':', pos);
      // The length is the value after the record's first colon, which is N.001 when the record
      // starts with its length tag.
      const size_t len = std::stoul(b.substr(colon + 1, SeparatorAt(b, colon, b.size()) - colon - 1));
      r.fields = TaggedFields(b, pos, pos + len, &r.data);
      if (r.type == 9) {
        // The minutiae format row shows the vendor label of the last vendor-range field.
        for (const auto &[number, value] : r.fields)
          if (number >= 13) r.fields[4] = VendorLabel(number);
      }
      // Only records of Type 10 and up take field 11 as their compression text.
      if (r.type >= 10 && r.fields.count(11)) r.compression = r.fields[11];
      pos += len;
    }
    w.records.push_back(r);
    entry = next;
  }
  // Every record must end where the next begins, and the last at the file's end; otherwise a
  // length or the content list was misread.
  EXPECT_EQ(pos, b.size()) << "the walk must account for every byte";
  return w;
}

// Leading bytes that a payload of each compression starts with; nothing for uncompressed data.
std::vector<std::string> Signatures(const Expected &r) {
  const std::string &c = r.compression;
  // Among fixed-header records, only Type 4 with compression byte 1 is given a signature to check
  // (FF A0).
  if (IsFixed(r.type)) return r.type == 4 && c == "1" ? std::vector<std::string>{"\xFF\xA0"} : std::vector<std::string>{};
  // A prefix test, so "WSQ20" and any other WSQ variant match.
  if (c.rfind("WSQ", 0) == 0) return {"\xFF\xA0"};
  if (c == "JPEGB" || c == "JPEGL") return {"\xFF\xD8"};
  if (c == "PNG") return {"\x89PNG"};
  // JPEG 2000 data may start either with the 12-byte signature box or directly with the
  // codestream's SOC and SIZ markers.
  if (c == "JP2" || c == "JP2L") return {std::string("\0\0\0\x0CjP  ", 8), "\xFF\x4F\xFF\x51"};
  return {};
}

class SampleFile : public ::testing::TestWithParam<const char *> {
 protected:
  // The file is read twice: once as raw bytes for the walk, and once through the library. ASSERTs
  // here end the test before any expectation uses a missing or failed load.
  void SetUp() override {
    SetCorvaneErrorReportMode(0);
    const std::string rel = std::string("traditional/") + GetParam();
    ASSERT_TRUE(HaveTestData(rel)) << "sample missing: " << rel;
    const std::vector<uint8_t> raw = ReadFile(TestData(rel));
    bytes_.assign(raw.begin(), raw.end());
    walk_ = WalkTransaction(bytes_);
    ASSERT_EQ(ReadNISTFromFile(TestData(rel).c_str()), 1) << ReadCorvaneLastErrorMessage();
  }
  // Content-list IDCs are text; the C API takes them as integers.
  static int32_t Idc(const Expected &r) { return std::stoi(r.listedIdc); }

  std::string bytes_;
  Walk walk_;
};

TEST_P(SampleFile, RecordCountsAndIdcsFollowTheContentList) {
  std::map<int, std::vector<std::string>> byType;
  for (const Expected &r : walk_.records) byType[r.type].push_back(r.listedIdc);
  // Every record type the API knows is checked, so a type loaded without being listed fails as
  // well as a listed type that is missing.
  for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99}) {
    if (type == 1) {
      EXPECT_EQ(CheckIfRecordTypeExists(1), 1);
      continue;
    }
    const auto it = byType.find(type);
    if (it == byType.end()) {
      EXPECT_EQ(CheckIfRecordTypeExists(type), 0) << "Type-" << type;
      continue;
    }
    EXPECT_EQ(CheckIfRecordTypeExists(type), 1) << "Type-" << type;
    ASSERT_EQ(ReadNumberOfRecords(type), static_cast<int32_t>(it->second.size())) << "Type-" << type;
    for (size_t i = 0; i < it->second.size(); ++i)
      EXPECT_EQ(ReadIDCofRecord(type, static_cast<int32_t>(i + 1)), std::stoi(it->second[i])) << "Type-" << type;
  }
}

TEST_P(SampleFile, EveryFieldReadsBackByNumberAndByMnemonic) {
  // First every row from 1 up to the highest field number must have a name, even rows the record
  // does not carry.
  auto check = [](int type, int32_t idc, const std::map<int, std::string> &fields) {
    const int last = fields.rbegin()->first;
    std::map<std::string, int> firstRowOf;  // mnemonic -> first row carrying it
    for (int f = 1; f <= last; ++f) {
      const std::string name = Text(ReadRecordTxtFieldName(type, idc, f));
      ASSERT_NE(name, "<nil>") << "Type-" << type << " field " << f << ": " << ReadCorvaneLastErrorMessage();
      // emplace keeps the first row for a mnemonic, so a name shared by several rows is looked up
      // only on the row it resolves to.
      firstRowOf.emplace(name, f);
    }
    for (const auto &[f, value] : fields) {
      EXPECT_EQ(Text(ReadRecordTxtField(type, idc, f, "")), value) << "Type-" << type << " IDC " << idc << " field " << f;
      EXPECT_EQ(ReadSizeOfRecordTxtField(type, idc, f, ""), static_cast<int32_t>(value.size()));
      const std::string name = Text(ReadRecordTxtFieldName(type, idc, f));
      // Unnamed rows, and rows whose mnemonic belongs to an earlier row, are checked by number
      // only.
      if (name.empty() || firstRowOf.at(name) != f) continue;
      EXPECT_EQ(Text(ReadRecordTxtField(type, idc, -1, name.c_str())), value)
          << "Type-" << type << " IDC " << idc << " mnemonic " << name;
    }
  };
  // Type 1 is addressed with IDC 0.
  check(1, 0, walk_.type1);
  for (const Expected &r : walk_.records) check(r.type, Idc(r), r.fields);
}

TEST_P(SampleFile, BinaryFieldsHaveTheirRecordLengthAndSignature) {
  for (const Expected &r : walk_.records) {
    const int32_t idc = Idc(r);
    // A Type-9 record's binary field is the image record's, so it is compared in
    // MinutiaeRecordsLeadToTheirImage.
    if (r.type == 9) continue;  // answered by the linked image record, checked below
    const int32_t size = ReadSizeOfRecordBinaryField(r.type, idc);
    const uint8_t *data = ReadRecordBinaryField(r.type, idc);
    EXPECT_EQ(std::string(ReadCorvaneLastErrorMessage()), "OK. No error");
    // Records with no N.999 or no data after the header must give null and 0, not an empty buffer.
    if (!r.data) {
      EXPECT_EQ(data, nullptr) << "Type-" << r.type << " IDC " << idc;
      EXPECT_EQ(size, 0);
      continue;
    }
    ASSERT_NE(data, nullptr) << "Type-" << r.type << " IDC " << idc;
    ASSERT_EQ(size, static_cast<int32_t>(r.data->size())) << "Type-" << r.type << " IDC " << idc;
    EXPECT_EQ(std::memcmp(data, r.data->data(), r.data->size()), 0) << "Type-" << r.type << " IDC " << idc;
    const std::vector<std::string> signatures = Signatures(r);
    if (signatures.empty()) continue;
    bool matched = false;
    // The data must start with at least one of the signatures its compression text implies.
    for (const std::string &s : signatures) matched = matched || r.data->compare(0, s.size(), s) == 0;
    EXPECT_TRUE(matched) << "Type-" << r.type << " IDC " << idc << " compression " << r.compression;
  }
}

TEST_P(SampleFile, MinutiaeRecordsLeadToTheirImage) {
  for (const Expected &r : walk_.records) {
    if (r.type != 9) continue;
    const int32_t idc = Idc(r);
    const Expected *image = nullptr;
    // Type 4 is searched first, then 13, then 14; the first record with the same IDC is the image.
    for (int type : {4, 13, 14})
      for (const Expected &c : walk_.records)
        if (!image && c.type == type && Idc(c) == idc) image = &c;
    if (!image) continue;
    // The same pointer, not just equal bytes: the Type-9 lookup returns the image record's buffer.
    EXPECT_EQ(ReadRecordBinaryField(9, idc), ReadRecordBinaryField(image->type, idc));
    EXPECT_EQ(ReadSizeOfRecordBinaryField(9, idc), static_cast<int32_t>(image->data->size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Traditional, SampleFile,
                         ::testing::Values("all-supported-types.an2", "latent_with_minutiae.lffs",
                                           "nist-type-14-tpcard.eft", "nist-type-4-14-flats.eft", "type-1.an2",
                                           "type-9-10-14.an2"),
                         [](const auto &info) {
                           std::string name = info.param;
                           for (char &c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

class NamedSample : public ::testing::Test {
 protected:
  // A missing sample adds a failure and returns false, so the caller's ASSERT_TRUE stops the test
  // before any reads.
  bool Load(const char *name) {
    SetCorvaneErrorReportMode(0);
    const std::string rel = std::string("traditional/") + name;
    if (!HaveTestData(rel)) {
      ADD_FAILURE() << "sample missing: " << rel;
      return false;
    }
    EXPECT_EQ(ReadNISTFromFile(TestData(rel).c_str()), 1);
    return true;
  }
};

TEST_F(NamedSample, TenprintCardCarriesFourteenWsqImages) {
  ASSERT_TRUE(Load("nist-type-14-tpcard.eft"));
  ASSERT_EQ(ReadNumberOfRecords(14), 14);
  for (int32_t i = 1; i <= 14; ++i) {
    const int32_t idc = ReadIDCofRecord(14, i);
    EXPECT_EQ(idc, i);
    const uint8_t *data = ReadRecordBinaryField(14, idc);
    ASSERT_NE(data, nullptr);
    // At least three bytes, so reading data[0] and data[1] stays in bounds.
    ASSERT_GT(ReadSizeOfRecordBinaryField(14, idc), 2);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xA0);
    EXPECT_EQ(Text(ReadRecordTxtField(14, idc, -1, "CGA")), "WSQ20");
  }
}

TEST_F(NamedSample, AllSupportedTypesCoversEveryReaderFamily) {
  ASSERT_TRUE(Load("all-supported-types.an2"));
  for (int type : {4, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 98, 99})
    EXPECT_EQ(CheckIfRecordTypeExists(type), 1) << "Type-" << type;
  EXPECT_EQ(ReadNumberOfRecords(20), 2);
  EXPECT_EQ(ReadNumberOfRecords(21), 2);
  // Type-9: the legacy fields 9.001 to 9.012 and the extended feature set from 9.300 on.
  EXPECT_EQ(Text(ReadRecordTxtField(9, 10, 2, "")), "10");
  EXPECT_NE(Text(ReadRecordTxtField(9, 10, 12, "")), "");
  EXPECT_NE(Text(ReadRecordTxtField(9, 10, 300, "")), "");
  EXPECT_NE(Text(ReadRecordTxtField(9, 10, 323, "")), "");
  EXPECT_EQ(Text(ReadRecordTxtField(9, 10, 4, "")), "U (Unknown Vendor)");
  // Fixed headers of Types 4, 7 and 8.
  EXPECT_EQ(Text(ReadRecordTxtField(4, 1, -1, "FGP")), "0,1,2,3,4,5");
  EXPECT_EQ(Text(ReadRecordTxtField(4, 1, -1, "FGP6")), "5");
  EXPECT_EQ(Text(ReadRecordTxtField(4, 1, -1, "HLL")), "1608");
  EXPECT_EQ(Text(ReadRecordTxtField(8, 15, -1, "HLL")), "200");
  EXPECT_EQ(Text(ReadRecordTxtFieldDescription(7, 14, 9, "")), "Gray-scale compression algorithm");
  // Only the first three characters of 99.102 are fixed by this sample.
  EXPECT_EQ(Text(ReadRecordTxtField(99, 12, 102, "")).substr(0, 3), "100");
}

TEST_F(NamedSample, MinutiaeOfType9FieldsAgree) {
  ASSERT_TRUE(Load("type-9-10-14.an2"));
  EXPECT_EQ(Text(ReadRecordTxtField(9, 1, -1, "MIN")), "48");
  EXPECT_EQ(Text(ReadRecordTxtField(9, 1, -1, "FMT")), "S");
  const std::string mrc = Text(ReadRecordTxtField(9, 1, 12, ""));
  // Starts with one empty minutia, and each RS opens the next, so 48 minutiae give 48 entries.
  std::vector<std::string> minutiae(1);
  for (char c : mrc) {
    if (c == RS) minutiae.emplace_back();
    else minutiae.back() += c;
  }
  ASSERT_EQ(minutiae.size(), 48u);
  for (size_t i = 0; i < minutiae.size(); ++i) {
    const std::string &m = minutiae[i];
    // Index number, an eleven-digit XYT item, quality and type, then the ridge counts.
    const size_t first = m.find(US), second = m.find(US, first + 1);
    ASSERT_NE(second, std::string::npos) << m;
    EXPECT_EQ(std::stoi(m.substr(0, first)), static_cast<int>(i + 1));
    EXPECT_EQ(second - first - 1, 11u) << m;
  }
  // The minutiae record's image is the Type-14 record with the same IDC.
  EXPECT_EQ(ReadRecordBinaryField(9, 1), ReadRecordBinaryField(14, 1));
  // The image data behind both lookups is 614400 bytes long.
  EXPECT_EQ(ReadSizeOfRecordBinaryField(9, 1), 614400);
}

}  // namespace

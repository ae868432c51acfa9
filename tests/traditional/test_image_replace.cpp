// New image data for a record the transaction already holds: the data, the line lengths and the compression
// change, and every other field keeps its value, its order, the IDC as written and the record's place, in the
// held bytes and after a write and a fresh read. Checked on the shared samples against an independent walk of
// their bytes, with the sizes of the sample's own images as the oracle for the probe.
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"
#include "traditional/fixed_header_records.h"

using namespace nisttest;

namespace {

const std::string kSamples = std::string(CORVANE_TESTDATA_DIR) + "/traditional/";

std::string SampleBytes(const std::string &name) {
  const std::vector<uint8_t> bytes = ReadFile(kSamples + name);
  EXPECT_FALSE(bytes.empty()) << "missing sample " << name;
  return std::string(bytes.begin(), bytes.end());
}

const WalkedRecord *Find(const Walked &w, int type, int idc) {
  for (const WalkedRecord &r : w.records)
    if (r.type == type && std::atoi(r.idc.c_str()) == idc) return &r;
  return nullptr;
}

std::string Slice(const std::string &b, const WalkedRecord &r) { return b.substr(r.begin, r.end - r.begin); }

// The fixed-header items a record of Types 3 to 8 holds: its image data (after the header), its line lengths.
std::string FixedData(const std::string &b, const WalkedRecord &r) {
  return Slice(b, r).substr(static_cast<size_t>(FixedHeaderSize(r.type)));
}
int FixedNumber(const std::string &b, const WalkedRecord &r, size_t offset) {
  return static_cast<uint8_t>(b[r.begin + offset]) * 256 + static_cast<uint8_t>(b[r.begin + offset + 1]);
}

struct SampleCase {
  const char *file;
  int type, idc;
  int donor;  // the record whose image, with the line lengths the sample gives it, becomes the new data
  std::vector<int> kept;  // fields read back unchanged (besides every byte the walk compares)
};

class ImageReplace : public EditTest {};

// The case of the real tenprint: InsertRecordBinaryFieldFromMemory(14, 1, wsq, n, "WSQ20", -1, 0, 0) keeps
// 14.003, 14.004, 14.005, 14.013, 14.022 and the IDC "01"; the Type-4 flats keep IMP, FGP and ISR.
TEST_F(ImageReplace, SampleRecordsKeepEveryOtherFieldTheirIdcAndTheirPlace) {
  const SampleCase cases[] = {
      {"nist-type-14-tpcard.eft", 14, 1, 2, {2, 3, 4, 5, 8, 9, 10, 12, 13, 22}},
      {"nist-type-4-14-flats.eft", 4, 1, 2, {2, 3, 4, 5}},
  };
  for (const SampleCase &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string before = SampleBytes(c.file);
    const Walked w0 = Walk(before);
    ASSERT_TRUE(w0.problems.empty()) << w0.problems.front();
    const WalkedRecord *target = Find(w0, c.type, c.idc), *donor = Find(w0, c.type, c.donor);
    ASSERT_TRUE(target && donor);

    // The donor's image and the sizes the sample records for it.
    std::string wsq, expected;
    if (IsFixedType(c.type)) {
      wsq = FixedData(before, *donor);
      expected = ReplacedRecord(c.type, Slice(before, *target), wsq, 1, FixedNumber(before, *donor, 13),
                                FixedNumber(before, *donor, 15));
    } else {
      wsq = donor->Field(999)->value;
      expected = TaggedRecord(c.type, FieldsWith(*target, {{6, donor->Field(6)->value},
                                                           {7, donor->Field(7)->value},
                                                           {11, "WSQ20"},
                                                           {999, wsq}}));
      ASSERT_EQ(target->idc, "01");
    }

    ASSERT_TRUE(Load(before));
    std::vector<std::string> fields;
    for (int f : c.kept) fields.push_back(FieldText(c.type, c.idc, f));
    ASSERT_EQ(InsertRecordBinaryFieldFromMemory(c.type, c.idc, reinterpret_cast<const uint8_t *>(wsq.data()),
                                                static_cast<int32_t>(wsq.size()), "WSQ20", -1, 0, 0),
              c.idc);
    EXPECT_EQ(LastError(), kOk);
    // Only the record's bytes changed, in its place.
    std::string whole = before;
    whole.replace(target->begin, target->end - target->begin, expected);
    EXPECT_EQ(HeldBytes(), whole);

    // Written and read afresh.
    TempDir dir;
    const std::string path = dir / "replaced.eft";
    ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << LastError();
    for (size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ(FieldText(c.type, c.idc, c.kept[i]), fields[i]) << "field " << c.kept[i];
    const uint8_t *data = ReadRecordBinaryField(c.type, c.idc);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(data),
                          static_cast<size_t>(ReadSizeOfRecordBinaryField(c.type, c.idc))),
              wsq);
    for (int i = 1; i <= ReadNumberOfRecords(c.type); ++i)
      EXPECT_EQ(ReadIDCofRecord(c.type, i), std::atoi(w0.contents[static_cast<size_t>(i)].second.c_str()));
  }
}

// A tagged record without the fields the call gives, or without image data: the line lengths and the
// compression go in by field number among its fields, the data last; its other fields stay as written.
TEST_F(ImageReplace, FieldsTheRecordLacksGoInByTheirNumber) {
  struct Case {
    const char *what;
    std::vector<Field> fields;
  };
  const Case cases[] = {
      {"text only", {{2, "03"}, {4, "x"}, {9, "y"}, {20, "z"}}},
      {"image, no sizes", {{2, "03"}, {3, "1"}, {13, "2"}, {999, "OLD"}}},
      {"sizes, no compression", {{2, "03"}, {6, "1"}, {7, "2"}, {999, "OLD"}}},
      {"fields above the sizes only", {{2, "03"}, {13, "2"}, {998, "e"}, {999, "OLD"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Record other{10, "4", TaggedRecordWithData(10, {{2, "4"}}, "FACE")};
    const std::string before = Transaction({{14, "3", TaggedRecord(14, c.fields)}, other});
    ASSERT_TRUE(Load(before));
    ASSERT_EQ(InsertRecordBinaryFieldFromMemory(14, 3, reinterpret_cast<const uint8_t *>("NEW"), 3, "NONE", -1, 8, 9),
              3)
        << LastError();
    const WalkedRecord r0 = Walk(before).records[1];
    EXPECT_EQ(HeldBytes(),
              Transaction({{14, "3", TaggedRecord(14, FieldsWith(r0, {{6, "8"}, {7, "9"}, {11, "NONE"}, {999, "NEW"}}))},
                           other}));
    EXPECT_EQ(FieldText(14, 3, 2), "03");
  }
}

// Nil or empty data for a listed record of any type is refused with one message, the bytes unchanged.
TEST_F(ImageReplace, NoDataForAnExistingRecordIsRefused) {
  const std::string before = Transaction({{4, "1", FixedRecord(4, Bytes({1, 3, 1}), "IMG")},
                                          {9, "1", TaggedRecord(9, {{2, "1"}, {3, "0"}})},
                                          {14, "3", TaggedRecordWithData(14, {{2, "3"}, {13, "1"}}, "IMG")},
                                          {99, "4", TaggedRecordWithData(99, {{2, "4"}}, "IMG")}});
  for (const auto &[type, idc] : std::vector<std::pair<int, int>>{{4, 1}, {9, 1}, {14, 3}, {99, 4}}) {
    for (const bool nil : {true, false}) {
      if (type == 9 && !nil) continue;  // any data for a minutiae record is refused as such
      SCOPED_TRACE(std::to_string(type) + (nil ? " nil" : " empty"));
      ASSERT_TRUE(Load(before));
      const Reported r = Report([&, type = type, idc = idc] {
        return InsertRecordBinaryFieldFromMemory(type, idc, nil ? nullptr : reinterpret_cast<const uint8_t *>("x"), 0,
                                                 "NONE", 0, 1, 1);
      });
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.lastError, NoImageData(type, idc));
      EXPECT_EQ(r.stderrText, NoImageData(type, idc) + "\n");
      EXPECT_EQ(HeldBytes(), before);
    }
  }
}

}  // namespace

// After an edit or a deletion the next render shows the transaction as it now is: each picture equals what a
// fresh read of the same bytes gives.
#include "common/image_makers.h"
#include "render_fixtures.h"

using namespace rendertest;

namespace {

// The picture of the record after a fresh read of the held transaction's bytes (which then stay held).
Picture FreshExport(int type, int idc) {
  const uint8_t *bytes = ReadNISTByteArray();
  const std::string copy(reinterpret_cast<const char *>(bytes), static_cast<size_t>(ReadSizeOfNISTByteArray()));
  Load(copy);
  return Export(type, idc);
}

std::string Grey(int count) {
  std::string grey;
  for (int i = 0; i < count; ++i) grey += static_cast<char>(40 + i % 150);
  return grey;
}

// A Type-9 record with IDC 1 in the standard format with one core, and a Type-4 print of 40 x 80 under it.
const std::string kType9 = TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}, {8, "01000200"}});
const std::string kType4 = FixedRecord(4, FingerprintItems(1, 40, 80, 0), Grey(40 * 80));

}  // namespace

TEST(Rerender, DeletingTheImageUnderAType9RecordEmptiesIt) {
  Load(Transaction({{14, "1", TaggedImage(14, 1, 40, 80, "NONE", Grey(40 * 80))}, {9, "1", kType9}}));
  void *handle = CreateHBITMAPfromRecordBinaryField(9, 1);
  ASSERT_EQ(Export(9, 1).planes.width, 40);
  ASSERT_EQ(DeleteRecord(14, 1), 1) << LastError();
  const Picture after = Export(9, 1);
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.planes, Planes{});
  EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(9, 1), handle);  // the same record object, now empty
  EXPECT_EQ(after.planes, FreshExport(9, 1).planes);
}

// Edits of header items (made in place for Types 3 to 8), of 1.012 and of compression codes.
TEST(Rerender, EditsAreRenderedAsAFreshReadRendersThem) {
  const std::string eight = {1, 2, 3, 4, 5, 6, 7, 8};
  const ImageBytes jpeg = MakeJpeg(8, 8);
  struct Case {
    std::string name;
    std::string transaction;
    int type, idc, field;  // the field edited
    std::string value;
    int shown;  // the type whose picture is compared (IDC 1)
  };
  const Case cases[] = {
      {"4.006 width", Transaction({{4, "1", FixedRecord(4, FingerprintItems(1, 4, 2, 0), eight)}}), 4, 1, 6, "2", 4},
      {"4.007 height", Transaction({{4, "1", FixedRecord(4, FingerprintItems(1, 4, 2, 0), eight)}}), 4, 1, 7, "1", 4},
      {"4.008 compression", Transaction({{4, "1", FixedRecord(4, FingerprintItems(1, 4, 2, 0), eight)}}), 4, 1, 8,
       "1", 4},
      {"3.008 compression of JPEG data to WSQ",
       Transaction({{3, "1", FixedRecord(3, FingerprintItems(1, 8, 8, 2), Str(jpeg))}}), 3, 1, 8, "1", 3},
      {"8.004 compression", Transaction({{8, "1", FixedRecord(8, SignatureItems(1, 8, 2, 0), "\x0F\xF0")}}), 8, 1, 4,
       "1", 8},
      {"8.006 width", Transaction({{8, "1", FixedRecord(8, SignatureItems(1, 8, 2, 0), "\x0F\xF0")}}), 8, 1, 6, "4",
       8},
      {"overlay over an edited Type-4 width", Transaction({{4, "1", kType4}, {9, "1", kType9}}), 4, 1, 6, "20", 9},
      {"overlay scale from 1.012", Transaction({{4, "1", kType4}, {9, "1", kType9}}, {{12, "19.69"}}), 1, 0, 12,
       "39.37", 9},
      {"14.011 JPEGB over raw data", Transaction({{14, "1", TaggedImage(14, 1, 4, 2, "NONE", eight)}}), 14, 1, 11,
       "JPEGB", 14},
      {"14.011 PNG over raw data", Transaction({{14, "1", TaggedImage(14, 1, 4, 2, "NONE", eight)}}), 14, 1, 11, "PNG",
       14},
      {"14.012 depth of raw data", Transaction({{14, "1", TaggedImage(14, 1, 2, 2, "NONE", eight)}}), 14, 1, 12,
       "16", 14},
      {"14.011 JP2 over JPEG data", Transaction({{14, "1", TaggedImage(14, 1, 8, 8, "JPEGB", Str(jpeg))}}), 14, 1, 11,
       "JP2", 14},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.transaction);
    const Picture before = Export(c.shown, 1);
    ASSERT_TRUE(before.ok);
    ASSERT_GT(before.planes.width, 0);
    ASSERT_NE(InsertRecordTxtField(c.type, c.idc, c.field, "", c.value.c_str()), 0) << LastError();
    const Picture after = Export(c.shown, 1);
    ASSERT_TRUE(after.ok);
    EXPECT_NE(after.planes, before.planes);
    EXPECT_EQ(after.planes, FreshExport(c.shown, 1).planes);
  }
}

// An edit changes the picture of its own record only.
TEST(Rerender, EditsChangeOnlyTheirRecord) {
  Load(Transaction({{4, "1", kType4}, {4, "2", kType4.substr(0, 4) + '\x02' + kType4.substr(5)}, {9, "1", kType9}}));
  const Picture overlay = Export(9, 1);
  ASSERT_EQ(overlay.planes.width, 40);
  // Header items that do not change the picture, and another record of the same type.
  ASSERT_EQ(InsertRecordTxtField(4, 1, 5, "", "0"), 1) << LastError();
  ASSERT_EQ(InsertRecordTxtField(4, 2, 6, "", "20"), 1) << LastError();
  EXPECT_EQ(Export(9, 1).planes, overlay.planes);
  EXPECT_EQ(Export(4, 2).planes.width, 20);
  EXPECT_EQ(Export(4, 1).planes.width, 40);
}

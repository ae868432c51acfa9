// A tenprint transaction built entirely through the C interface (Type-1 fields, one Type-2 record, fourteen
// Type-14 records each with a WSQ image and ten fields), written, read back and compared field by field.
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"
#include "traditional/tenprint_fixture.h"

using namespace nisttest;
using namespace tenprint;

namespace {

class TenprintBuild : public EditTest {};

TEST_F(TenprintBuild, BuiltThroughTheInterfaceReadsBackEqual) {
  const std::vector<Image> images = Images(CORVANE_TESTDATA_DIR);
  ASSERT_EQ(images.size(), 14u) << "WSQ samples missing";

  ASSERT_EQ(CreateNewNISTFile(), 1);
  for (const Set &s : kType1) ASSERT_EQ(Put(1, 0, s), 1) << s.number << ": " << LastError();
  // Type-2 results are the IDC written: 0 for the transaction's first record, so the last error tells success.
  for (const Set &s : kType2) {
    ASSERT_EQ(Put(2, &s == &kType2.front() ? -1 : 0, s), 0) << s.number;
    ASSERT_EQ(LastError(), kOk) << s.number;
  }
  for (int i = 0; i < 14; ++i) {
    const Image &image = images[static_cast<size_t>(i)];
    const int32_t idc =
        InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>(image.wsq.data()),
                                          static_cast<int32_t>(image.wsq.size()), "WSQ20", -1, 0, 0);
    ASSERT_EQ(idc, i + 1) << LastError();
    for (const Set &s : Type14Fields(i + 1)) ASSERT_EQ(Put(14, idc, s), 1) << s.number << ": " << LastError();
  }

  TempDir dir;
  const std::string path = dir / "tenprint.an2";
  const std::string held = HeldBytes();
  ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
  ASSERT_EQ(CreateNewNISTFile(), 1);
  ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << LastError();
  EXPECT_EQ(LastError(), kOk);
  ASSERT_TRUE(HeldBytes() == held);

  const Walked w = Walk(held);
  ASSERT_TRUE(w.problems.empty()) << w.problems.front();
  std::vector<std::pair<int, std::string>> contents = {{2, "0"}};
  for (int i = 1; i <= 14; ++i) contents.emplace_back(14, std::to_string(i));
  EXPECT_EQ(w.contents, contents);

  for (const Set &s : kType1) EXPECT_EQ(FieldText(1, 0, s.number), s.value) << "1." << s.number;
  for (const Set &s : kType2) EXPECT_EQ(FieldText(2, 0, s.number), s.value) << "2." << s.number;
  ASSERT_EQ(ReadNumberOfRecords(14), 14);
  for (int i = 0; i < 14; ++i) {
    const int idc = i + 1;
    const Image &image = images[static_cast<size_t>(i)];
    SCOPED_TRACE("Type-14 IDC " + std::to_string(idc));
    EXPECT_EQ(ReadIDCofRecord(14, idc), idc);
    for (const Set &s : Type14Fields(idc)) EXPECT_EQ(FieldText(14, idc, s.number), s.value) << "14." << s.number;
    EXPECT_EQ(FieldText(14, idc, 11), "WSQ20");
    // The line lengths come from the WSQ header.
    if (!image.width.empty()) {
      EXPECT_EQ(FieldText(14, idc, 6), image.width);
      EXPECT_EQ(FieldText(14, idc, 7), image.height);
    } else {
      EXPECT_GT(std::atoi(FieldText(14, idc, 6).c_str()), 0);
      EXPECT_GT(std::atoi(FieldText(14, idc, 7).c_str()), 0);
    }
    const uint8_t *p = ReadRecordBinaryField(14, idc);
    const int32_t size = ReadSizeOfRecordBinaryField(14, idc);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(size)) == image.wsq);
  }
}

}  // namespace

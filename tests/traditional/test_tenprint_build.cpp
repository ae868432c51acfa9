// A tenprint transaction built entirely through the C interface (Type-1 fields, one Type-2 record, fourteen
// Type-14 records each with a WSQ image and ten fields), written, read back and compared field by field.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

struct Image {
  std::string wsq;
  std::string width, height;  // as the sample recorded them; empty when unknown
};

// Fourteen WSQ images: the Type-14 images of the tenprint sample, else the loose WSQ files taken in turn.
std::vector<Image> TenprintImages() {
  std::vector<Image> images;
  if (HaveTestData("traditional/nist-type-14-tpcard.eft") &&
      ReadNISTFromFile(TestData("traditional/nist-type-14-tpcard.eft").c_str()) == 1) {
    const int n = ReadNumberOfRecords(14);
    for (int i = 1; i <= n && images.size() < 14; ++i) {
      const int idc = ReadIDCofRecord(14, i);
      const uint8_t *p = ReadRecordBinaryField(14, idc);
      const int32_t size = ReadSizeOfRecordBinaryField(14, idc);
      if (!p || size <= 0) continue;
      Image image{std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(size)), "", ""};
      image.width = FieldText(14, idc, 6);
      image.height = FieldText(14, idc, 7);
      images.push_back(image);
    }
    if (images.size() == 14) return images;
  }
  images.clear();
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(TestData("wsq"), ec))
    if (entry.path().extension() == ".wsq") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  for (size_t i = 0; !files.empty() && i < 14; ++i) {
    const std::vector<uint8_t> bytes = ReadFile(files[i % files.size()]);
    images.push_back({std::string(bytes.begin(), bytes.end()), "", ""});
  }
  return images;
}

struct Set {
  int number;
  const char *name;  // when not empty, the field is set by this mnemonic
  std::string value;
};

const std::vector<Set> kType1 = {{4, "", "CAR"},         {6, "", "4"},           {7, "", "DAI000001"},
                                 {8, "", "ORI000001"},   {9, "", "TCN-0001"},    {13, "", "NORAM\x1F" "1.0"}};
const std::vector<Set> kType2 = {{5, "", "N"}, {18, "", "DOE,JANE"}, {22, "", "19800101"}, {24, "", "F"}};

// The ten fields of the Type-14 record of finger position `fgp`.
std::vector<Set> Type14Fields(int fgp) {
  return {{3, "IMP", "1"},      {4, "SRC", "ORI000001"}, {5, "TCD", "20240102"},  {8, "", "1"},
          {9, "THPS", "500"},   {10, "TVPS", "500"},     {12, "BPX", "8"},        {13, "FGP", std::to_string(fgp)},
          {20, "COM", "rolled " + std::to_string(fgp)},  {24, "", "1\x1F" "80\x1E" "2\x1F" "75"}};
}

int32_t Put(int type, int idc, const Set &s) {
  return InsertRecordTxtField(type, idc, s.name[0] ? -1 : s.number, s.name, s.value.c_str());
}

class TenprintBuild : public EditTest {};

TEST_F(TenprintBuild, BuiltThroughTheInterfaceReadsBackEqual) {
  const std::vector<Image> images = TenprintImages();
  if (images.size() != 14) GTEST_SKIP() << "no WSQ sample images";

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

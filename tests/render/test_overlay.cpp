// The Type-9 overlay: minutiae, cores and deltas drawn at the places the scale arithmetic gives, over the image
// record with the same IDC, whose other pixels stay as they are.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "render_fixtures.h"

using namespace rendertest;

namespace {

constexpr uint32_t kGreyPixel = 100;

// (r, g, b) of pixel (x, y) of a picture.
std::array<int, 3> At(const Planes &p, int x, int y) {
  const size_t i = static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x);
  return {p.r[i], p.g[i], p.b[i]};
}
const std::array<int, 3> kRed{255, 0, 0}, kYellow{255, 255, 0}, kGreen{0, 128, 0},
    kGrey{kGreyPixel, kGreyPixel, kGreyPixel};

// A 400 x 800 grey Type-14 print at 500 pixels per inch and a Type-9 record with IDC 1 over it.
std::string WithType9(const std::vector<Field> &type9Fields, const std::string &fmt = "S") {
  std::vector<Field> fields = {{2, "1"}, {3, "0"}, {4, fmt}, {5, "0"}, {6, "1"}, {7, "T"}};
  fields.insert(fields.end(), type9Fields.begin(), type9Fields.end());
  return Transaction({{14, "1", TaggedImage(14, 1, 400, 800, "NONE", std::string(400 * 800, kGreyPixel))},
                      {9, "1", TaggedRecord(9, fields)}});
}

std::string Minutia(const std::string &index, const std::string &xyt) {
  return index + US + xyt + US + "50" + US + "A";
}

}  // namespace

TEST(Overlay, MinutiaAtTheScaledPlace) {
  // X 1000, Y 2000 (0.01 mm), theta 0 at 500 ppi: centre (195, 800 - 390), tick to the left.
  Load(WithType9({{10, "1"}, {11, "0"}, {12, Minutia("001", "10002000000")}}));
  const Picture p = Export(9, 1);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.planes.width, 400);
  ASSERT_EQ(p.planes.height, 800);
  EXPECT_EQ(At(p.planes, 195, 410), kRed);     // the tick starts at the point
  EXPECT_EQ(At(p.planes, 187, 410), kRed);     // tick
  EXPECT_EQ(At(p.planes, 196, 409), kYellow);  // inside the circle
  EXPECT_EQ(At(p.planes, 197, 412), kRed);     // outline
  EXPECT_EQ(At(p.planes, 180, 410), kGrey);    // past the tick's end
  EXPECT_EQ(At(p.planes, 195, 400), kGrey);
  EXPECT_EQ(At(p.planes, 10, 10), kGrey);
}

TEST(Overlay, CoreAndDeltaMarks) {
  // Without minutiae the brush stays clear: the core's square and circle are outlines only.
  Load(WithType9({{8, "10002000"}}));
  Picture p = Export(9, 1);
  EXPECT_EQ(At(p.planes, 191, 408), kRed);   // the square's left side
  EXPECT_EQ(At(p.planes, 195, 410), kGrey);  // its inside
  EXPECT_EQ(At(p.planes, 195, 420), kGrey);

  // With a minutia the brush is yellow: the square hides the circle.
  Load(WithType9({{8, "10002000"}, {10, "1"}, {12, Minutia("001", "30003000000")}}));
  p = Export(9, 1);
  EXPECT_EQ(At(p.planes, 195, 410), kYellow);
  EXPECT_EQ(At(p.planes, 191, 408), kRed);

  // A delta: green circle and a triangle with corners (200, 413), (190, 413), (195, 404).
  Load(WithType9({{9, "10002000"}}));
  p = Export(9, 1);
  EXPECT_EQ(At(p.planes, 195, 413), kGreen);  // the base of the triangle
  EXPECT_EQ(At(p.planes, 195, 410), kGrey);
  EXPECT_EQ(At(p.planes, 195, 395), kGrey);

  // Two groups with one separator: two cores.
  Load(WithType9({{8, std::string("10002000") + RS + "20002000"}}));
  p = Export(9, 1);
  EXPECT_EQ(At(p.planes, 191, 408), kRed);
  EXPECT_EQ(At(p.planes, 386, 408), kRed);
}

TEST(Overlay, OtherFormatsAndUnmatchedRecords) {
  // A user-defined format: a plain copy of the print.
  Load(WithType9({{8, "10002000"}}, "U"));
  Picture p = Export(9, 1);
  ASSERT_EQ(p.planes.width, 400);
  EXPECT_EQ(At(p.planes, 191, 408), kGrey);
  // A Type-9 record whose IDC matches no image: an empty picture.
  Load(Transaction({{14, "2", TaggedImage(14, 2, 4, 4, "NONE", std::string(16, 'x'))},
                    {9, "1", TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}})}}));
  p = Export(9, 1);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.planes.width, 0);
}

TEST(Overlay, LaterImageTypeWinsAndType4UsesTheTransactionResolution) {
  // Type-4 (8 x 8) and Type-14 (400 x 800) both with IDC 1: the Type-14 print is used.
  const std::string type4 = FixedRecord(4, FingerprintItems(1, 8, 8, 0), std::string(64, '\x10'));
  const std::string type9 = TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}, {8, "10002000"}});
  Load(Transaction({{4, "1", type4},
                    {14, "1", TaggedImage(14, 1, 400, 800, "NONE", std::string(400 * 800, kGreyPixel))},
                    {9, "1", type9}}));
  EXPECT_EQ(Export(9, 1).planes.width, 400);
  // Type-4 alone: 1.012 of 19.69 pixels per millimetre is 500 ppi, so the core lands as at 500 ppi.
  const std::string big4 = FixedRecord(4, FingerprintItems(1, 400, 800, 0), std::string(400 * 800, kGreyPixel));
  Load(Transaction({{4, "1", big4}, {9, "1", type9}}, {{11, "19.69"}, {12, "19.69"}}));
  const Picture p = Export(9, 1);
  ASSERT_EQ(p.planes.width, 400);
  EXPECT_EQ(At(p.planes, 191, 408), kRed);
}

// Image records of several of Types 4, 13, 14, 15 and 19 under the Type-9 record's IDC, in every mix: the
// binary field is the first of Types 4, 13 and 14, the picture the last of all five, so the two come from one
// record only where a single one of Types 4, 13 and 14 is held.
TEST(Overlay, BinaryFieldAndPictureInEveryMixOfImageTypes) {
  const int types[] = {4, 13, 14, 15, 19};
  int apart = 0;
  for (int mix = 1; mix < 32; ++mix) {
    std::vector<Record> records;
    int binary = 0, drawn = 0;  // the widths of the records each reaches
    for (int i = 0; i < 5; ++i) {
      if (!(mix & (1 << i))) continue;
      const int type = types[i], width = 8 * (i + 1);
      const std::string data(static_cast<size_t>(width) * 8, '\x40');
      records.push_back({type, "1", type == 4 ? FixedRecord(4, FingerprintItems(1, width, 8, 0), data)
                                              : TaggedImage(type, 1, width, 8, "NONE", data)});
      if (binary == 0 && type <= 14) binary = width;
      drawn = width;
    }
    records.push_back({9, "1", TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}})});
    SCOPED_TRACE(mix);
    Load(Transaction(records));
    EXPECT_EQ(ReadSizeOfRecordBinaryField(9, 1), binary * 8);
    EXPECT_EQ(Export(9, 1).planes.width, drawn);
    apart += binary != drawn;
  }
  EXPECT_EQ(apart, 28);
}

TEST(Overlay, SampleMinutiaeOverTheirPrint) {
  ASSERT_TRUE(HaveTestData("traditional/type-9-10-14.an2")) << "sample missing";
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromFile(TestData("traditional/type-9-10-14.an2").c_str()), 1);
  const Picture print = Export(14, 1), overlay = Export(9, 1);
  ASSERT_GT(print.planes.width, 0);
  ASSERT_EQ(overlay.planes.width, print.planes.width);
  ASSERT_EQ(overlay.planes.height, print.planes.height);
  const int units = std::atoi(ReadRecordTxtField(14, 1, 8, nullptr));
  const double factor = units == 1 ? 0.00039 : units == 2 ? 0.001 : 1;  // per inch, per centimetre
  const double sx = std::atoi(ReadRecordTxtField(14, 1, 9, nullptr)) * factor;
  const double sy = std::atoi(ReadRecordTxtField(14, 1, 10, nullptr)) * factor;
  // The mark centres from field 9.012: four digits X, four digits Y per minutia.
  std::vector<std::pair<int, int>> centres;
  const std::string minutiae = ReadRecordTxtField(9, 1, 12, nullptr);
  size_t at = 0;
  while (at < minutiae.size()) {
    const size_t end = std::min(minutiae.find(RS, at), minutiae.size());
    const std::string item = minutiae.substr(at, end - at);
    const size_t us = item.find(US);
    const std::string xyt = item.substr(us + 1, 11);
    centres.emplace_back(static_cast<int>(std::nearbyint(std::stoi(xyt.substr(0, 4)) * sx)),
                         print.planes.height - static_cast<int>(std::nearbyint(std::stoi(xyt.substr(4, 4)) * sy)));
    at = end + 1;
  }
  ASSERT_EQ(centres.size(), 48u);
  for (const auto &[x, y] : centres) {
    if (x < 0 || y < 0 || x >= print.planes.width || y >= print.planes.height) continue;
    const auto c = At(overlay.planes, x, y);
    EXPECT_TRUE(c == kRed || c == kYellow || c == kGreen) << x << "," << y;
  }
  // Away from every mark (and from core and delta marks, which lie near minutiae), the print is unchanged.
  for (int field : {8, 9}) {
    const std::string groups = ReadRecordTxtField(9, 1, field, nullptr);
    for (size_t g = 0; g + 8 <= groups.size(); g += 9)
      centres.emplace_back(static_cast<int>(std::nearbyint(std::atoi(groups.substr(g, 4).c_str()) * sx)),
                           print.planes.height -
                               static_cast<int>(std::nearbyint(std::atoi(groups.substr(g + 4, 4).c_str()) * sy)));
  }
  int far = 0;
  for (int y = 0; y < print.planes.height; y += 3)
    for (int x = 0; x < print.planes.width; x += 3) {
      bool near = false;
      for (const auto &[cx, cy] : centres) near = near || (std::abs(cx - x) <= 16 && std::abs(cy - y) <= 16);
      if (near) continue;
      ++far;
      ASSERT_EQ(At(overlay.planes, x, y), At(print.planes, x, y)) << x << "," << y;
    }
  EXPECT_GT(far, 10000);
}

// The Type-9 minutiae table, which only the renderer reads.
#include <gtest/gtest.h>

#include <sstream>

#include "common/nist_builder.h"
#include "corvane.h"
#include "engine.h"

using namespace nisttest;

namespace {

// Returns the first Type-9 record's minutiae table, or nullptr when no Type-9 record was read or
// its table is not present; the pointer refers to the held transaction's state.
const corvane::TextGrid *MinutiaeOfFirstType9() {
  auto &list = corvane::NIST.Type(9).List;
  return list.empty() || !list.front()->Minutiae.Present() ? nullptr : &list.front()->Minutiae;
}

// Passes the bytes to ReadNISTFromMemory, narrowing the length to int32_t, and returns its result
// (1 on success).
int32_t Read(const std::string &bytes) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

std::string Join(std::initializer_list<std::string> parts, char sep) {
  std::string out;
  for (const std::string &p : parts) {
    if (!out.empty()) out.push_back(sep);
    out += p;
  }
  return out;
}

// Starts with one empty piece, so an empty string gives one empty item and a trailing separator
// gives a trailing empty item.
std::vector<std::string> Split(const std::string &s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

}  // namespace

TEST(Minutiae, SampleTableMatchesField12) {
  ASSERT_TRUE(HaveTestData("traditional/type-9-10-14.an2")) << "sample missing";
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromFile(TestData("traditional/type-9-10-14.an2").c_str()), 1);
  const corvane::TextGrid *g = MinutiaeOfFirstType9();
  ASSERT_NE(g, nullptr);
  // Row 0 is the header row and rows 1 to 48 hold the sample's 48 minutiae.
  ASSERT_EQ(g->Rows(), 49);
  EXPECT_EQ(g->At(1, 0), "X coordinate");
  const auto minutiae = Split(ReadRecordTxtField(9, 1, 12, nullptr), RS);
  ASSERT_EQ(minutiae.size(), 48u);
  for (int r = 1; r <= 48; ++r) {
    const auto items = Split(minutiae[static_cast<size_t>(r - 1)], US);
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(g->At(0, r), items[0]);
    // Columns 1 to 3 split the second item between them, so their concatenation must give it back
    // unchanged.
    EXPECT_EQ(std::string(g->At(1, r)) + std::string(g->At(2, r)) + std::string(g->At(3, r)), items[1]);
    EXPECT_EQ(g->At(4, r), items[2]);
    EXPECT_EQ(g->At(5, r), items[3]);
    std::string ridges;
    // Every item from the fifth on goes, concatenated, into column 6.
    for (size_t i = 4; i < items.size(); ++i) ridges += items[i];
    EXPECT_EQ(g->At(6, r), ridges);
  }
}

TEST(Minutiae, RowsAreBoundedByTheSubfieldsPresent) {
  SetCorvaneErrorReportMode(0);
  const std::string mrc = Join({Join({"1", "12345678901", "40", "A", "2,5", "3,7"}, US),
                                Join({"2", "1234567", "10", "B"}, US)},
                               RS);
  struct Case {
    std::string min;
    int rows;
  } cases[] = {{"2000000000", 3}, {"1", 2}, {"0", 1}, {"-5", 1}, {"x", 1}};
  for (const Case &c : cases) {
    const std::string t9 = TaggedRecord(9, {{2, "01"}, {4, "S"}, {10, c.min}, {12, mrc}});
    ASSERT_EQ(Read(Transaction({{9, "01", t9}})), 1) << c.min;
    const corvane::TextGrid *g = MinutiaeOfFirstType9();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Rows(), c.rows) << c.min;
    if (c.rows == 3) {
      // "12345678901" is cut 4, 4 and 3 into "1234", "5678", "901"; the shorter "1234567" fills
      // "1234", "567" and leaves column 3 empty.
      EXPECT_EQ(g->At(1, 1), "1234");
      EXPECT_EQ(g->At(2, 1), "5678");
      EXPECT_EQ(g->At(3, 1), "901");
      EXPECT_EQ(g->At(6, 1), "2,53,7");
      EXPECT_EQ(g->At(1, 2), "1234");
      EXPECT_EQ(g->At(2, 2), "567");
      EXPECT_EQ(g->At(3, 2), "");
      EXPECT_EQ(g->At(5, 2), "B");
      EXPECT_EQ(g->At(6, 2), "");
    }
  }
}

TEST(Minutiae, OnlyStandardFormatIsParsed) {
  SetCorvaneErrorReportMode(0);
  const std::string mrc = Join({"1", "12345678901", "40", "A"}, US);
  // Field 4 holds a lowercase "s", so the rows follow the count but the columns stay blank.
  const std::string t9 = TaggedRecord(9, {{2, "01"}, {4, "s"}, {10, "1"}, {12, mrc}, {130, "m1"}});
  ASSERT_EQ(Read(Transaction({{9, "01", t9}})), 1);
  const corvane::TextGrid *g = MinutiaeOfFirstType9();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Rows(), 2);
  EXPECT_EQ(g->At(1, 0), "");
  EXPECT_EQ(g->At(1, 1), "");
  EXPECT_STREQ(ReadRecordTxtField(9, 1, 4, nullptr), "U (M1-378)");  // the vendor label of field 9.130
}

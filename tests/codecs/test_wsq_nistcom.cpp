// Attribute lists, NISTCOM parsing and printing, and the comment-segment utilities.
#include <gtest/gtest.h>

#include "test_wsq_util.h"

using namespace wsqtest;

namespace {

// Owns a parsed list and releases it with freefet when the scope ends, so a failed ASSERT that
// returns early still frees it.
struct FetPtr {
  FET *p = nullptr;
  ~FetPtr() { freefet(p); }
};

// Renders the list through fet2string and copies the text into a std::string; a null buffer
// becomes empty text, and a nonzero return is recorded but the text is still returned.
std::string print(FET *f) {
  char *s = nullptr;
  EXPECT_EQ(fet2string(&s, f), 0);
  std::string out = s ? s : "";
  std::free(s);
  return out;
}

}  // namespace

TEST(Nistcom, ParseAndPrint) {
  struct Case {
    const char *text, *printed;
  } cases[] = {
      {"NIST_COM 3\nPPI 500\nOWNER a b\tc", "NIST_COM 3\nPPI 500\nOWNER a b\tc"},
      {"A 1\nB 2\nA 3", "A 3\nB 2"},                  // a repeated name keeps its place, takes the last value
      {"PPI \nX  \t y\r\n\n\nZ 1", "PPI \nX y\r\nZ 1"},  // no value; blanks before a value skipped
      {"A\nB 1", "A\nB 1"},  // a name ends only at a blank, a tab or the end of the text
      {"", ""},
  };
  // Each text is parsed, then printed again, and the printed form must equal the expected
  // normalised text.
  for (const auto &c : cases) {
    FetPtr f;
    ASSERT_EQ(string2fet(&f.p, c.text), 0) << c.text;
    EXPECT_EQ(print(f.p), c.printed) << c.text;
  }
  FetPtr f;
  ASSERT_EQ(string2fet(&f.p, "PPI \nQ 1"), 0);
  // A name followed by a blank and nothing else gets a null value, not an empty string.
  EXPECT_EQ(f.p->values[0], nullptr);

  // Names and values have no length limit.
  std::string long_name(2000, 'N'), long_value(3000, 'v');
  FetPtr g;
  ASSERT_EQ(string2fet(&g.p, (long_name + " " + long_value).c_str()), 0);
  EXPECT_EQ(g.p->names[0], long_name);
  EXPECT_EQ(g.p->values[0], long_value);

  testing::internal::CaptureStderr();
  FET *bad = nullptr;
  // A leading blank makes the first name empty: the parse fails with -2 and leaves the output
  // pointer null.
  EXPECT_EQ(string2fet(&bad, " NIST_COM 1"), -2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR : string2fet : empty name string found\n");
  EXPECT_EQ(bad, nullptr);
}

TEST(Nistcom, ListOperations) {
  FetPtr f;
  ASSERT_EQ(allocfet_ret(&f.p, 6), 0);
  // Seven names go into a list made for six, so the list grows; the expectations pin the grown
  // capacity at 16 and the count at 7.
  for (int i = 0; i < 7; i++) ASSERT_EQ(updatefet_ret(("K" + std::to_string(i)).c_str(), "v", f.p), 0);
  EXPECT_EQ(f.p->capacity, 16);
  EXPECT_EQ(f.p->count, 7);

  char *value = nullptr;
  // lookupfet returns 1 and a copy the caller frees when the name exists, and 0 when it does not.
  EXPECT_EQ(lookupfet(&value, "K3", f.p), 1);
  EXPECT_STREQ(value, "v");
  std::free(value);
  EXPECT_EQ(lookupfet(&value, "nope", f.p), 0);
  ASSERT_EQ(updatefet_ret("K3", nullptr, f.p), 0);
  // The pointer is preset so the check proves extractfet_ret writes the stored null over it.
  value = (char *)"unchanged";
  EXPECT_EQ(extractfet_ret(&value, "K3", f.p), 0);
  EXPECT_EQ(value, nullptr);

  testing::internal::CaptureStderr();
  EXPECT_EQ(extractfet_ret(&value, "nope", f.p), -2);
  EXPECT_EQ(deletefet_ret("nope", f.p), -2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR : extractfet_ret : feature nope not found\nERROR : deletefet_ret : feature nope not found\n");

  // Removing the first entry shifts the rest down, so K1 moves to index 0.
  ASSERT_EQ(deletefet_ret("K0", f.p), 0);
  EXPECT_STREQ(f.p->names[0], "K1");
  FetPtr one;
  ASSERT_EQ(string2fet(&one.p, "ONLY x"), 0);
  // Removing the only entry leaves an empty list that prints as empty text.
  ASSERT_EQ(deletefet_ret("ONLY", one.p), 0);
  EXPECT_EQ(one.p->count, 0);
  EXPECT_EQ(print(one.p), "");
}

TEST(Nistcom, CombineAndDelete) {
  NISTCOM *nc = nullptr;
  ASSERT_EQ(combine_wsq_nistcom(&nc, 500, 400, 8, 500, 1, 2.25f), 0);
  EXPECT_EQ(print(nc),
            "NIST_COM 9\nPIX_WIDTH 500\nPIX_HEIGHT 400\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\nCOLORSPACE GRAY\n"
            "COMPRESSION WSQ\nWSQ_BITRATE 2.250000");
  // An image once marked lossy stays lossy.
  testing::internal::CaptureStderr();
  ASSERT_EQ(combine_nistcom(&nc, 500, 400, 8, -1, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING : combine_nistcom : request to unset lossy flag ignored\n");
  char *v = nullptr;
  ASSERT_EQ(extractfet_ret(&v, "LOSSY", nc), 0);
  EXPECT_STREQ(v, "1");
  std::free(v);
  // NIST_COM holds the entry count: nine after the combine, seven once the WSQ entries are
  // removed.
  ASSERT_EQ(del_wsq_nistcom(nc), 0);
  ASSERT_EQ(extractfet_ret(&v, "NIST_COM", nc), 0);
  EXPECT_STREQ(v, "7");
  std::free(v);
  testing::internal::CaptureStderr();
  // This list has nothing for del_jpegl_nistcom to remove, so the call fails with -2.
  EXPECT_EQ(del_jpegl_nistcom(nc), -2);
  testing::internal::GetCapturedStderr();
  freefet(nc);
}

TEST(Nistcom, CommentSegmentUtilities) {
  const int w = 120, h = 100;
  Bytes s = encode(synthetic_image(w, h), w, h, 1.0f);
  ASSERT_FALSE(s.empty());
  unsigned char *added = nullptr, *stripped = nullptr;
  int alen = 0, slen = 0;
  ASSERT_EQ(add_comment_wsq(&added, &alen, s.data(), (int)s.size(), (const unsigned char *)"extra"), 0);
  // The new segment adds the five text bytes plus four more for its marker and two-byte length.
  EXPECT_EQ(alen, (int)s.size() + 5 + 4);
  Bytes a(added, added + alen);
  std::free(added);
  auto segs = split_segments(a);
  ASSERT_GE(segs.size(), 3u);
  EXPECT_EQ(segs[2].marker, (unsigned)COM_WSQ);
  // The comment lands as the third segment, and its text starts four bytes in, past the marker and
  // length.
  EXPECT_EQ(std::string(a.begin() + (long)segs[2].offset + 4, a.begin() + (long)(segs[2].offset + segs[2].size)),
            "extra");

  ASSERT_EQ(delete_comments_wsq(&stripped, &slen, a.data(), (int)a.size()), 0);
  Bytes b(stripped, stripped + slen);
  std::free(stripped);
  // Every COM segment goes, the encoder's as well as the added one, and the pixels do not change.
  EXPECT_EQ(b, without_segments(s, COM_WSQ));
  EXPECT_EQ(decode(b).pixels, decode(s).pixels);

  testing::internal::CaptureStderr();
  EXPECT_EQ(add_comment_wsq(&added, &alen, s.data(), (int)s.size(), (const unsigned char *)""), -2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR : add_comment_wsq : empty comment passed\n");
}

/*
 * Checks the field dictionaries the library hands out for each record type and encoding mode, and
 * the helpers that turn codes into text. Each test gets a shared DictionaryRef from
 * FieldDictionaryFor(type, mode), or from Type1FieldDictionary(rows, mode) for Type 1, and
 * compares its row count, header row, codes and descriptions against fixed expectations. The
 * lookup test builds its own expected answers by walking the rows into a map and compares FindCode
 * and FindName against them. Mode 0 is checked as traditional, where row 1 reads LEN, and mode 1
 * as XML, where row 1 reads RCC. The CodeText tests pin the code-to-name conversions, including
 * the "" or "Unknown" they give for anything outside their tables.
 */
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "code_text.h"
#include "dictionary.h"

namespace corvane {
namespace {

// Every record type with a fixed dictionary. Type 1 is absent because its table depends on a row
// count and comes from Type1FieldDictionary; UnknownTypesHaveNone checks that FieldDictionaryFor
// gives nothing for it.
const std::vector<int> kTypes = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

// The counts include row 0, the header row. So a 999-row table holds fields 1 to 998, and Type 2's
// 16384 rows reach field 16383, which SpotRows reads.
int ExpectedRows(int type) {
  switch (type) {
    case 2: return 16384;
    case 3: case 4: case 5: case 6: return 9;
    case 7: return 10;
    case 8: return 8;
    default: return 999;
  }
}

// Runs for every type in both encodings. The code of each field row must also have no lower-case
// ASCII letter.
TEST(FieldDictionary, ShapeHeaderAndNoEmptyRow) {
  for (int type : kTypes) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE("type " + std::to_string(type) + " mode " + std::to_string(mode));
      DictionaryRef d = FieldDictionaryFor(type, mode);
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(d->Rows(), ExpectedRows(type));
      // Descriptions are indexed by row just as Code is, so there must be exactly one per row, the
      // header included.
      ASSERT_EQ(d->description.size(), static_cast<size_t>(d->Rows()));
      EXPECT_EQ(d->Code(0), "Code");
      EXPECT_EQ(d->description[0], "Description");
      for (int r = 1; r < d->Rows(); ++r) {
        EXPECT_FALSE(d->Code(r).empty()) << "row " << r;
        EXPECT_FALSE(d->description[r].empty()) << "row " << r;
        // A name compared in any case of letters is upper-cased and compared exactly.
        const std::string_view code = d->Code(r);
        EXPECT_TRUE(std::none_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            << "row " << r << ": " << code;
      }
    }
  }
}

TEST(FieldDictionary, UnknownTypesHaveNone) {
  for (int type : {-1, 0, 1, 23, 97, 100, 1000}) EXPECT_EQ(FieldDictionaryFor(type, 0), nullptr) << type;
}

// Equal type and mode give the very same pointer, so callers may compare DictionaryRefs directly.
// The two encodings get different objects because their row 1 differs.
TEST(FieldDictionary, SharedPerTypeAndMode) {
  EXPECT_EQ(FieldDictionaryFor(14, 0), FieldDictionaryFor(14, 0));
  EXPECT_NE(FieldDictionaryFor(14, 0), FieldDictionaryFor(14, 1));
  EXPECT_EQ(FieldDictionaryFor(2, 1), FieldDictionaryFor(2, 1));
}

TEST(FieldDictionary, CodesUniqueWhereRequired) {
  for (int type : kTypes) {
    // Type 9 is left out because it repeats MIN and MRC, and also RCC in XML. Every other table
    // must have unique codes from row 1 on.
    if (type == 9) continue;
    for (int mode : {0, 1}) {
      DictionaryRef d = FieldDictionaryFor(type, mode);
      std::set<std::string> seen;
      for (int r = 1; r < d->Rows(); ++r)
        EXPECT_TRUE(seen.insert(std::string(d->Code(r))).second) << "type " << type << " row " << r << " " << d->Code(r);
    }
  }
}

// FindCode(name, first) gives the first row at or after `first` whose code matches. MIN sits at
// rows 10 and 331, so a search from 11 skips 10 and lands on 331. In XML, row 1 reads RCC, so RCC
// is found at 1 first and at 335 from 2.
TEST(FieldDictionary, Type9DuplicateCodesResolveToFirstRow) {
  FieldTable t(FieldDictionaryFor(9, 0));
  EXPECT_EQ(t.FindCode("MIN"), 10);
  EXPECT_EQ(t.FindCode("MIN", 11), 331);
  EXPECT_EQ(t.FindCode("MRC"), 12);
  EXPECT_EQ(t.FindCode("MRC", 13), 333);
  EXPECT_EQ(t.FindCode("RCC"), 335);
  EXPECT_EQ(t.FindCode("NREF"), 349);
  EXPECT_EQ(t.FindCode("MFD"), 350);
  FieldTable x(FieldDictionaryFor(9, 1));
  EXPECT_EQ(x.FindCode("RCC"), 1);
  EXPECT_EQ(x.FindCode("RCC", 2), 335);
}

// The lookup answers as a walk of the rows does (the first row from `first` whose code equals the name), for every
// row's code of every dictionary, in upper and lower case, and for numbers and names around them; Type 1 at its
// fewest and most rows.
TEST(FieldDictionary, LookupAnswersAsAWalkOfTheRows) {
  // Covers modes 0, 1 and 2 for every type, plus Type 1 at its fewest and most rows in both
  // encodings.
  std::vector<DictionaryRef> all;
  for (int type : kTypes)
    for (int mode : {0, 1, 2}) all.push_back(FieldDictionaryFor(type, mode));
  for (int mode : {0, 1})
    for (int rows : {kType1MinRows, kType1MaxRows}) all.push_back(Type1FieldDictionary(rows, mode));
  // ASCII-only upper-casing that does not depend on the locale. It is the folding the case-blind
  // lookups are expected to match.
  const auto upper = [](std::string s) {
    for (char &c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
  };
  for (const DictionaryRef &d : all) {
    ASSERT_NE(d, nullptr);
    // The walk, made once, over the fields: the header row ("Code") names none.
    std::map<std::string, std::vector<int>, std::less<>> rowsOf;
    for (int r = 1; r < d->Rows(); ++r) rowsOf[std::string(d->Code(r))].push_back(r);
    // Gives -1 when the name is absent or all its rows lie before `first`. For Type 9 MIN, with
    // rows {10, 331}: from 11 it gives 331, and from 332 it gives -1.
    const auto walk = [&](const std::string &name, int first) {
      const auto it = rowsOf.find(name);
      if (it == rowsOf.end()) return -1;
      const auto at = std::lower_bound(it->second.begin(), it->second.end(), first);
      return at == it->second.end() ? -1 : *at;
    };
    // Edge names to try: the empty name, the header text, numbers with leading zeros or signs, the
    // ends of Type 2's numbering (16383, 16384), names with padding spaces, unknown names, and
    // case variants.
    std::vector<std::string> names = {"", "Code", "code", "0", "00", "01", "1", "0999", "999", "16383", "16384",
                                      "99999", "100000", "-1", "+5", "ZZZ", "zzz", " IDC", "IDC ", "MIN", "min"};
    for (int r = 1; r < d->Rows(); ++r) {
      std::string code(d->Code(r));
      // Most all-digit codes past row 40 are skipped, keeping only every 37th, so Type 2's
      // thousands of numeric rows don't swamp the list. Each kept code adds itself, its lower
      // case, a longer name, and the code without its first character.
      if (r > 40 && r % 37 != 0 && std::all_of(code.begin(), code.end(), ::isdigit)) continue;
      std::string lower = code;
      for (char &c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      names.insert(names.end(), {code, lower, code + "X", code.empty() ? code : code.substr(1)});
    }
    for (const std::string &name : names) {
      SCOPED_TRACE("rows " + std::to_string(d->Rows()) + " name \"" + name + "\"");
      // The starting rows chosen: 0, which must still skip the header; 1 and 2, either side of
      // XML's RCC at row 1; and 11 and 332, just past the first and second MIN and MRC rows of
      // Type 9.
      for (int first : {0, 1, 2, 11, 332})
        ASSERT_EQ(d->FindCode(name, first), walk(name, first)) << "first " << first;
      // With the third argument true, the expected answer is a walk of the upper-cased name from
      // row 1. So "min" must find Type 9's MIN at row 10.
      ASSERT_EQ(d->FindCode(name, 1, true), walk(upper(name), 1));
      const int exact = walk(name, 0);
      ASSERT_EQ(d->FindName(name, false), exact);
      // With folding on, an exact match wins. A name that is already upper case keeps its exact
      // result. Otherwise the upper-cased name is walked from row 1: for "min" the exact walk
      // gives -1, so the answer is walk("MIN", 1) = 10.
      ASSERT_EQ(d->FindName(name, true), exact >= 0 || upper(name) == name ? exact : walk(upper(name), 1));
    }
  }
}

// Every mnemonic two fields of one record type share, in either encoding's dictionaries (Type 1 at its most rows
// included), is one corvane.h and docs/editing.md name, with the fields they name: MIN and MRC of Type 9 in both, RCC
// of Type 9 in XML, where row 1 reads RCC.
TEST(FieldDictionary, SharedMnemonicsAreTheOnesTheHeaderNames) {
  // The defaulted <=> orders entries by mode, then type, code and rows. After sorting, `found` can
  // therefore be compared element by element with `named`, which is written in that order.
  struct Shared {
    int mode, type;
    std::string code;
    std::vector<int> rows;
    auto operator<=>(const Shared &) const = default;
  };
  const std::vector<Shared> named = {{0, 9, "MIN", {10, 331}},
                                     {0, 9, "MRC", {12, 333}},
                                     {1, 9, "MIN", {10, 331}},
                                     {1, 9, "MRC", {12, 333}},
                                     {1, 9, "RCC", {1, 335}}};
  std::vector<Shared> found;
  auto scan = [&](int mode, int type, const DictionaryRef &d) {
    ASSERT_NE(d, nullptr);
    std::map<std::string, std::vector<int>> rows;
    for (int r = 1; r < d->Rows(); ++r)
      if (!d->Code(r).empty()) rows[std::string(d->Code(r))].push_back(r);
    for (const auto &[code, at] : rows)
      if (at.size() > 1) found.push_back({mode, type, code, at});
  };
  for (int mode : {0, 1}) {
    scan(mode, 1, Type1FieldDictionary(kType1MaxRows, mode));
    for (int type : kTypes) scan(mode, type, FieldDictionaryFor(type, mode));
  }
  std::sort(found.begin(), found.end());
  // The size check catches an extra or missing shared code. The loop stops at the shorter list, so
  // it never reads past either one.
  EXPECT_EQ(found.size(), named.size());
  for (size_t i = 0; i < std::min(found.size(), named.size()); ++i) {
    EXPECT_TRUE(found[i] == named[i]) << "mode " << found[i].mode << " type " << found[i].type << " "
                                      << found[i].code << " against " << named[i].code;
  }
}

// One expected cell of a table: record type, row index, code and description. The escaped bytes in
// some descriptions are multi-byte UTF-8 sequences and must match byte for byte.
struct Row {
  int type;
  int row;
  const char *code;
  const char *description;
};

// Named rows, range boundaries and the irregular texts of every table.
const Row kRows[] = {
    {2, 2, "IDC", "Information designation character"},
    {2, 31, "MNA", "Maiden name  (deprecated)"},
    {2, 58, "58", "User-defined field"},
    {2, 62, "62", "User-defined field"},
    {2, 75, "FFN", "Father\xE2\x80\x99s name"},
    {2, 76, "MMN", "Mother\xE2\x80\x99s family name"},
    {2, 84, "84", "User-defined field (deprecated)"},
    {2, 89, "89", "User-defined field"},
    {2, 96, "COT", "Civil description text"},
    {2, 97, "97", "User-defined field"},
    {2, 16383, "16383", "User-defined field"},
    {3, 8, "GCA", "Grayscale compression algorithm"},
    {4, 4, "FGP", "Finger position"},
    {4, 8, "GCA", "Grayscale compression algorithm"},
    {5, 8, "BCA", "Binary compression algorithm"},
    {6, 5, "ISR", "Image scanning resolution"},
    {6, 8, "BCA", "Binary compression algorithm"},
    {7, 5, "PCN", "Pattern classification"},
    {7, 9, "GCA", "Gray-scale compression algorithm"},
    {8, 4, "SRT", "Signature representation type"},
    {8, 7, "VLL", "Vertical line length"},
    {9, 12, "MRC", "Minutiae and ridge count data"},
    {9, 13, "13", "Reserved for FBI / IAFIS feature set"},
    {9, 55, "55", "Reserved for 3M (Cogent) feature set"},
    {9, 56, "56", "Reserved for MorphoTrak (legacy Motorola) feature set"},
    {9, 125, "125", "Reserved for NEC feature set"},
    {9, 134, "M1_FGP", "M1 friction ridge generalized position"},
    {9, 141, "ADA", "M1 additional delta angles"},
    {9, 150, "150", "Reserved for future definition"},
    {9, 175, "175", "Reserved for L1-Identix feature set"},
    {9, 178, "SOD", "Other feature sets - system or device"},
    {9, 179, "DTX", "Other feature sets \xE2\x80\x93 contact information"},
    {9, 225, "225", "Other feature sets \xE2\x80\x93 user-defined fields"},
    {9, 302, "FPP", "EFS finger - palm - plantar position"},
    {9, 349, "NREF", "EFS no ridge edge features present"},
    {9, 381, "FCC", "EFS feature color and comment"},
    {9, 901, "ULA", "Universal latent workstation annotation information"},
    {9, 998, "998", "Reserved for future definition"},
    {10, 34, "ICDR", "Image capture date range estimate"},
    {10, 35, "35", "Reserved for future definition"},
    {10, 52, "52", "Reserved for future definition"},
    {10, 200, "200", "User-defined field"},
    {10, 901, "901", "Reserved for future definition"},
    {10, 998, "GEO", "Geographic sample acquisition location"},
    {11, 51, "COM", "COM"},
    {11, 100, "100", "User-defined field"},
    {11, 998, "998", "Reserved for future definition"},
    {12, 2, "IDC", "Image designation character (IDC)"},
    {12, 990, "T10C", "Type-10 record cross-reference"},
    {13, 2, "IDC", "Image designation character"},
    {13, 19, "REM", "Resolution method"},
    {13, 905, "905", "User-defined field"},
    {13, 992, "992", "User-defined field"},
    {14, 5, "TCD", "Tenprint capture date"},
    {14, 12, "BPX", "Bits per pixel"},
    {14, 19, "19", "Reserved for future definition"},
    {14, 29, "29", "User-defined field"},
    {14, 31, "FAP", "Subject acquisition profile \xE2\x80\x93 fingerprint"},
    {14, 32, "32", "Reserved for future definition"},
    {14, 901, "FCT", "Friction ridge capture technology"},
    {14, 992, "992", "User-defined field"},
    {15, 13, "PLP", "Friction ridge generalized position"},
    {15, 19, "19", "User-defined field"},
    {15, 22, "22", "Reserved for future definition"},
    {15, 31, "PAP", "Subject acquisition profile \xE2\x80\x93 palm print"},
    {15, 46, "SUB", "Subject condition"},
    {15, 47, "CON", "Capture organization name"},
    {15, 905, "905", "Reserved for future definition"},
    {16, 3, "UDI", "User-defined image type"},
    {16, 19, "19", "Reserved for future definition"},
    {16, 47, "47", "Reserved for future definition"},
    {16, 901, "901", "Reserved for future definition"},
    {16, 992, "992", "User-defined field"},
    {17, 3, "ELR", "Eye Label"},
    {17, 6, "HLL", "Horizontal Line Length"},
    {17, 29, "29", "User-defined field"},
    {17, 38, "38", "Reserved for future definition"},
    {17, 250, "250", "User-defined field"},
    {18, 992, "T2C", "Type-2 Record cross reference"},
    {18, 994, "994", "User-defined field"},
    {18, 997, "997", "Reserved for future definition"},
    {19, 10, "TVPS", "Transmitted vertical pixel scale"},
    {19, 19, "FSP", "Friction ridge - toe segment position(s)"},
    {19, 902, "ANN", "ANN"},
    {19, 998, "GEO", "GEO"},
    {20, 2, "IDC", "Information designation character"},
    {20, 99, "99", "Reserved for future definition"},
    {20, 100, "100", "User-defined field"},
    {20, 997, "997", "Reserved for future definition"},
    {21, 3, "3", "Reserved for future definition"},
    {21, 199, "199", "User-defined field"},
    {21, 995, "995", "Reserved for future definition"},
    {22, 2, "IDC", "Information Designation Character"},
    {22, 100, "100", "Reserved for future definition"},
    {22, 103, "DRID", "Dental radiograph image data"},
    {98, 899, "899", "User-defined field"},
    {98, 900, "ALF", "Audit log"},
    {98, 901, "ARN", "Audit revision number"},
    {98, 994, "994", "Reserved for future definition"},
    {99, 3, "3", "Reserved for future definition"},
    {99, 104, "BFT", "BDB format type"},
    {99, 105, "105", "Reserved for future definition"},
    {99, 994, "994", "Reserved for future definition"},
};

// Each spot row is checked in both encodings. ASSERT_LT guards the row index before the
// description vector is read at it.
TEST(FieldDictionary, SpotRows) {
  for (const Row &c : kRows) {
    for (int mode : {0, 1}) {
      DictionaryRef d = FieldDictionaryFor(c.type, mode);
      ASSERT_NE(d, nullptr);
      ASSERT_LT(c.row, d->Rows());
      EXPECT_EQ(d->Code(c.row), c.code) << c.type << "." << c.row;
      EXPECT_EQ(d->description[c.row], c.description) << c.type << "." << c.row;
    }
  }
}

TEST(FieldDictionary, EnDashDescriptionsAreUtf8) {
  // size() counts bytes, so a description holding a multi-byte dash is longer than its count of
  // characters. These lengths pin that the text is stored as UTF-8.
  EXPECT_EQ(FieldDictionaryFor(17, 0)->description[31].size(), 36u);
  EXPECT_EQ(FieldDictionaryFor(19, 0)->description[31].size(), 53u);
}

// Only row 1 may differ between the encodings. The ASSERTs in the row loop stop at the first
// mismatch, so a broken Type 2 table does not report thousands of failures.
TEST(FieldDictionary, Row1FollowsEncodingMode) {
  for (int type : kTypes) {
    DictionaryRef traditional = FieldDictionaryFor(type, 0);
    DictionaryRef xml = FieldDictionaryFor(type, 1);
    EXPECT_EQ(traditional->Code(1), "LEN") << type;
    EXPECT_EQ(traditional->description[1], "Logical record length") << type;
    EXPECT_EQ(xml->Code(1), "RCC") << type;
    EXPECT_EQ(xml->description[1], "Record header") << type;
    for (int r = 2; r < traditional->Rows(); ++r) {
      ASSERT_EQ(traditional->Code(r), xml->Code(r)) << type << "." << r;
      ASSERT_EQ(traditional->description[r], xml->description[r]) << type << "." << r;
    }
  }
}

TEST(FieldDictionary, OtherModesReadAsTraditionalButType2KeepsGenericRow1) {
  // Modes 7 and -1 both give the traditional table's object. Type 2 is the exception: in these
  // modes its row 1 reads as a plain user-defined field "1" rather than LEN, and both modes share
  // that one object.
  EXPECT_EQ(FieldDictionaryFor(10, 7), FieldDictionaryFor(10, 0));
  DictionaryRef t2 = FieldDictionaryFor(2, 7);
  EXPECT_EQ(t2->Code(1), "1");
  EXPECT_EQ(t2->description[1], "User-defined field");
  EXPECT_EQ(t2->Code(2), "IDC");
  EXPECT_EQ(FieldDictionaryFor(2, -1), t2);
}

TEST(Type1Dictionary, LabelsAndRowCount) {
  // 19 rows means the header plus fields 1 to 18. At 25 rows, rows 19 to 24 must have an empty
  // code and an empty description.
  DictionaryRef d = Type1FieldDictionary(19, 0);
  ASSERT_EQ(d->Rows(), 19);
  EXPECT_EQ(d->Code(0), "Code");
  EXPECT_EQ(d->description[0], "Description");
  const Row rows[] = {{1, 1, "LEN", "Logical record length"},     {1, 2, "VER", "Version number"},
                      {1, 3, "CNT", "File content"},              {1, 12, "NTR", "Nominal transmitting resolution"},
                      {1, 15, "DCS", "Directory of character sets"}, {1, 18, "GNS", "Geographic name set"}};
  for (const Row &c : rows) {
    EXPECT_EQ(d->Code(c.row), c.code);
    EXPECT_EQ(d->description[c.row], c.description);
  }
  for (int r = 1; r < 19; ++r) EXPECT_FALSE(d->Code(r).empty() || d->description[r].empty()) << r;

  DictionaryRef wide = Type1FieldDictionary(25, 0);
  ASSERT_EQ(wide->Rows(), 25);
  EXPECT_EQ(wide->Code(18), "GNS");
  for (int r = 19; r < 25; ++r) EXPECT_TRUE(wide->Code(r).empty() && wide->description[r].empty()) << r;
}

TEST(Type1Dictionary, XmlVariant) {
  DictionaryRef d = Type1FieldDictionary(19, 1);
  EXPECT_EQ(d->Code(1), "RCC");
  EXPECT_EQ(d->description[1], "Record header");
  EXPECT_EQ(d->Code(3), "CNT");
  EXPECT_EQ(d->description[3], "Transaction content");
  EXPECT_EQ(d->Code(15), "DCS");
  EXPECT_EQ(d->description[15], "Character encoding");
  EXPECT_EQ(d->description[14], "Greenwich mean time");
}

// The row count is raised to at least 19 and capped at 1025. So 0, -5 and 1 each give 19 rows,
// with GNS still at row 18, and 1 << 30 gives 1025. Equal arguments share one object.
TEST(Type1Dictionary, RowCountClampedAndShared) {
  EXPECT_EQ(Type1FieldDictionary(0, 0)->Rows(), 19);
  EXPECT_EQ(Type1FieldDictionary(-5, 0)->Rows(), 19);
  EXPECT_EQ(Type1FieldDictionary(1, 0)->Code(18), "GNS");
  EXPECT_EQ(Type1FieldDictionary(1025, 0)->Rows(), 1025);
  EXPECT_EQ(Type1FieldDictionary(1 << 30, 0)->Rows(), 1025);
  EXPECT_EQ(Type1FieldDictionary(40, 1), Type1FieldDictionary(40, 1));
}

TEST(CodeText, DigitsOnly) {
  // Only decimal digits survive. The separator bytes 0x1F and 0x1E and an embedded NUL are all
  // dropped, so the string "1", US, "01", RS, "2", US, "00" becomes "101200". Input with no digits
  // gives "".
  EXPECT_EQ(ConvertStringToNumberString("1\x1F" "01\x1E" "2\x1F" "00"), "101200");
  EXPECT_EQ(ConvertStringToNumberString("abc"), "");
  EXPECT_EQ(ConvertStringToNumberString(""), "");
  EXPECT_EQ(ConvertStringToNumberString("x9"), "9");
  EXPECT_EQ(ConvertStringToNumberString(std::string("4\0" "2", 3)), "42");
}

// Codes outside each table, the extremes of int32_t included, give "Unknown" rather than an empty
// string.
TEST(CodeText, CompressionNames) {
  EXPECT_EQ(ConvertGrayscaleColorImageCompressionCodeIntoStr(0), "Uncompressed");
  EXPECT_EQ(ConvertGrayscaleColorImageCompressionCodeIntoStr(2), "JPEG ISO/IEC 10918 (Lossy)");
  EXPECT_EQ(ConvertGrayscaleColorImageCompressionCodeIntoStr(6), "Portable Network Graphics");
  for (int32_t code : {7, -1, INT32_MIN, INT32_MAX})
    EXPECT_EQ(ConvertGrayscaleColorImageCompressionCodeIntoStr(code), "Unknown") << code;
  EXPECT_EQ(ConvertBinaryImageCompressionCodeIntoStr(0), "Binary uncompressed");
  EXPECT_EQ(ConvertBinaryImageCompressionCodeIntoStr(1), "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)");
  for (int32_t code : {2, -1, INT32_MIN})
    EXPECT_EQ(ConvertBinaryImageCompressionCodeIntoStr(code), "Unknown") << code;
}

TEST(CodeText, FingerPositionAndImpressionType) {
  // These conversions take text and match only exact decimal spellings. A leading zero, a space,
  // an empty or non-numeric string, or a gap in the table such as 15 gives "". "Unknown" is the
  // proper name of finger code 0 and of impression code 29, not a fallback.
  EXPECT_EQ(ConvertFingerPositionCodeIntoStr("0"), "Unknown");
  EXPECT_EQ(ConvertFingerPositionCodeIntoStr("10"), "Left little finger");
  EXPECT_EQ(ConvertFingerPositionCodeIntoStr("19"), "EJI or tip");
  EXPECT_EQ(ConvertFingerPositionCodeIntoStr("255"), "Empty");
  for (const char *code : {"15", "16", "01", " 1", "1 ", "", "x"})
    EXPECT_EQ(ConvertFingerPositionCodeIntoStr(code), "") << '"' << code << '"';
  EXPECT_EQ(ConvertFingerImpressionTypeCodeIntoStr("0"), "Live-scan plain");
  EXPECT_EQ(ConvertFingerImpressionTypeCodeIntoStr("8"), "Live-scan vertical swipe");
  EXPECT_EQ(ConvertFingerImpressionTypeCodeIntoStr("28"), "Other");
  EXPECT_EQ(ConvertFingerImpressionTypeCodeIntoStr("29"), "Unknown");
  for (const char *code : {"9", "16", "19", "30", "04", ""})
    EXPECT_EQ(ConvertFingerImpressionTypeCodeIntoStr(code), "") << '"' << code << '"';
}

}  // namespace
}  // namespace corvane

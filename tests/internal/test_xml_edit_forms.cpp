// Fields the XML reader takes from one of several elements (its forms): an edit writes the form the record holds,
// the one the reader reads when it holds several, and leaves no other; a record holding none gets the editor's
// first. The forms are listed here from the readers, in their order of choice; every row of the field tables that
// names more than one element is among them. The traditional encoding takes the same edits back as given.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/strict_xml.h"
#include "corvane.h"
#include "xml_edit_tables.h"
#include "xml_paths.h"
#include "xml_reader.h"

using namespace nisttest;

namespace {

struct FormsCase {
  int type;
  int field;
  const char *item;
  // Levels up from a form's element to the element all forms lie below, and the forms below it in the
  // reader's order of choice ('/' between levels).
  int up;
  std::vector<std::string> forms;
  size_t made;  // the form a record holding none gets
};

std::vector<std::string> Named(const std::string &prefix, std::initializer_list<const char *> suffixes) {
  std::vector<std::string> names;
  for (const char *s : suffixes) names.push_back(prefix + s);
  return names;
}

std::vector<FormsCase> Cases() {
  const auto dates = std::vector<std::string>{"nc:DateTime", "nc:Date"};
  const auto datum = Named("biom:GeodeticDatumCoordinateSystem", {"Code", "Name"});
  std::vector<FormsCase> cases = {
      {1, 4, "TOT", 1, {"biom:TransactionCategoryCode", "int-i:TransactionCategoryCode"}, 0},
      {2, 4, "DAR", 1, dates, 0},
      {2, 5, "DLU", 1, dates, 0},
      {2, 19, "DPR", 1, dates, 0},
      {2, 55, "DOO", 1, dates, 0},
      {2, 56, "DOR_SDA", 1, dates, 0},
      {2, 56, "DOR_EDA", 1, dates, 0},
      {10, 15, "FPFI_NOP", 1, {"biom:PositionPolygonVertexQuantity", "itl:PositionPolygonVertexQuantity"}, 0},
      {10, 23, "PAS_VSD", 1, {"biom:CaptureSourceDescriptionText", "itl:CaptureSourceDescriptionText"}, 0},
      {11, 3, "AOD", 2,
       {"biom:ForensicInvestigatoryVoiceDetail/biom:AudioObjectDescriptorCode", "biom:SourceRepresentation/biom:AudioObjectDescriptorCode"},
       1},
      {11, 5, "VRSO_CSC", 1,
       Named("biom:RecordingSourceCountry",
             {"GENCNumericCode", "GENCAlpha3Code", "GENCAlpha2Code", "ISO3166NumericCode", "ISO3166Alpha3Code", "ISO3166Alpha2Code"}),
       5},
      {11, 32, "SGEO_GDC", 1, Named("biom:GeodeticDatumCoordinateSystem", {"Name", "Code"}), 1},
      {12, 3, "FDS_FSCC", 1,
       Named("biom:ForensicSourceCountry",
             {"GENCNumericCode", "GENCAlpha3Code", "GENCAlpha2Code", "ISO3166NumericCode", "ISO3166Alpha3Code", "ISO3166Alpha2Code"}),
       5},
      {13, 13, "FGP", 1, Named("biom:", {"PalmPositionCode", "PlantarPositionCode", "FingerPositionCode", "FrictionRidgePositionCode"}), 3},
      {13, 24, "LQM_FRMP", 1, Named("biom:", {"FingerPositionCode", "PalmPositionCode", "PlantarPositionCode", "FrictionRidgePositionCode"}), 3},
      {14, 18, "AMP_ABC", 1, {"biom:FingerMissingCode", "itl:FingerMissingCode"}, 0},
      {14, 25, "ASEG_NOP", 1, {"biom:PositionPolygonVertexQuantity", "itl:PositionPolygonVertexQuantity"}, 0},
      {17, 26, "IRD", 1, {"biom:IrisDiameterPixelQuantity", "itl:IrisDiameterPixelQuantity"}, 0},
      {18, 3, "DLS_CSC", 1,
       Named("biom:DNALaboratoryProcessingCountry", {"ISO3166Alpha2Code", "ISO3166Alpha3Code", "ISO3166NumericCode", "GENCAlpha2Code",
                                                     "GENCAlpha3Code", "GENCNumeric", "GENCNumericCode"}),
       0},
      {19, 19, "FSP_NOP", 1, {"biom:PositionPolygonVertexQuantity", "itl:PositionPolygonVertexQuantity"}, 0},
      {20, 16, "SEG_NOP", 1, {"biom:PositionPolygonVertexQuantity", "itl:PositionPolygonVertexQuantity"}, 0},
      {21, 16, "SEG_NOP", 1, {"biom:PositionPolygonVertexQuantity", "itl:PositionPolygonVertexQuantity"}, 0},
      {22, 994, "EFR", 1, {"biom:SourceExternalAnalogFileReferenceText", "biom:SourceExternalDigitalImageReferenceText"}, 0},
  };
  for (int type : {10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 99}) cases.push_back({type, 998, "GEO_GDC", 1, datum, 0});
  return cases;
}

std::string HeldBytes() {
  const int32_t size = ReadSizeOfNISTByteArray();
  const uint8_t *bytes = ReadNISTByteArray();
  return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(size)) : "";
}

std::string Saved(const pugi::xml_document &doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

// A new transaction holding a record of the type that none of the cases' fields has an element in yet: its IDC.
int32_t NewRecord(int type) {
  const uint8_t pixels[4] = {1, 2, 3, 4};
  if (CreateNewNISTFile() != 1) return -2;
  if (type == 1) return 0;
  if (type == 2) return InsertRecordTxtField(2, -1, 39, "", "M");
  if (type == 18) return InsertRecordTxtField(18, -1, 3, "DLS_LTY", "1");
  return InsertRecordBinaryFieldFromMemory(type, -1, pixels, 4, "NONE", 0, 2, 2);
}

// The one element whose text is `text`, or none when there are none or several.
pugi::xml_node HoldingText(const pugi::xml_document &doc, const char *text) {
  pugi::xml_node found;
  int count = 0;
  for (const pugi::xpath_node &n : doc.select_nodes("//*[not(*)]"))
    if (std::string(n.node().child_value()) == text && ++count == 1) found = n.node();
  return count == 1 ? found : pugi::xml_node();
}

pugi::xml_node Up(pugi::xml_node n, int levels) {
  while (levels-- > 0) n = n.parent();
  return n;
}

// The element at a form's path below `base`, made when `make` (each level the first child of its name).
pugi::xml_node FormAt(pugi::xml_node base, const std::string &path, bool make) {
  pugi::xml_node e = base;
  for (size_t start = 0; e && start <= path.size();) {
    const size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash - start);
    pugi::xml_node c = e.child(name.c_str());
    if (!c && make) c = e.append_child(name.c_str());
    e = c;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return e;
}

// Every element at a form's path below `base` (all the siblings of the form's name): the form's holders.
std::vector<std::string> Holders(pugi::xml_node base, const FormsCase &c) {
  std::vector<std::string> held;
  for (const std::string &form : c.forms) {
    const size_t slash = form.rfind('/');
    const pugi::xml_node parent = slash == std::string::npos ? base : FormAt(base, form.substr(0, slash), false);
    const std::string name = slash == std::string::npos ? form : form.substr(slash + 1);
    for (pugi::xml_node e = parent.child(name.c_str()); e; e = e.next_sibling(name.c_str()))
      held.push_back(form + "=" + e.child_value());
  }
  return held;
}

class XmlEditForms : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
};

}  // namespace

// Each form alone, then all of them at once: the edit leaves the form the reader reads, holding the value, and no
// other, in the document and on a fresh read. A record holding none gets the editor's first form.
TEST_F(XmlEditForms, EditsWriteTheFormTheRecordHoldsAndLeaveOne) {
  SetAnsiNistItlVersion(2000, 1);
  std::vector<std::string> written;
  for (const FormsCase &c : Cases()) {
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " " + std::to_string(c.field) + " " + c.item);
    // Held: none (-1), each form (0..n-1), every form (n).
    for (int held = -1; held <= static_cast<int>(c.forms.size()); ++held) {
      SCOPED_TRACE("held " + std::to_string(held));
      const int32_t idc = NewRecord(c.type);
      ASSERT_GE(idc, 0) << LastError();
      const int32_t done = c.type == 1 ? 1 : idc;
      // The forms' common element, found through where a record holding none gets the value.
      ASSERT_EQ(InsertRecordTxtField(c.type, idc, c.field, c.item, "MADE"), done) << LastError();
      std::string bytes = HeldBytes();
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
      const pugi::xml_node made = HoldingText(doc, "MADE");
      ASSERT_TRUE(made) << bytes;
      const pugi::xml_node base = Up(made, c.up);
      if (held == -1) {
        EXPECT_EQ(FormAt(base, c.forms[c.made], false), made) << "made as " << made.name();
        EXPECT_EQ(Holders(base, c), std::vector<std::string>{c.forms[c.made] + "=MADE"});
        continue;
      }
      made.parent().remove_child(made);
      for (size_t f = 0; f < c.forms.size(); ++f)
        if (held == static_cast<int>(f) || held == static_cast<int>(c.forms.size()))
          FormAt(base, c.forms[f], true).text().set(("OLD" + std::to_string(f)).c_str());
      bytes = Saved(doc);
      ASSERT_EQ(Read(bytes), 1) << LastError();
      ASSERT_EQ(InsertRecordTxtField(c.type, idc, c.field, c.item, "NEW"), done) << LastError();
      written.push_back(HeldBytes());

      pugi::xml_document after;
      ASSERT_TRUE(after.load_buffer(written.back().data(), written.back().size()));
      const pugi::xml_node edited = HoldingText(after, "NEW");
      ASSERT_TRUE(edited);
      const size_t kept = held == static_cast<int>(c.forms.size()) ? 0 : static_cast<size_t>(held);
      EXPECT_EQ(Holders(Up(edited, c.up), c), std::vector<std::string>{c.forms[kept] + "=NEW"});
      ASSERT_EQ(Read(written.back()), 1) << LastError();
      const std::string text = Text(ReadRecordTxtField(c.type, idc, c.field, nullptr));
      EXPECT_NE(text.find("NEW"), std::string::npos) << text;
      EXPECT_EQ(text.find("OLD"), std::string::npos) << text;
    }
  }
  EXPECT_STRICT_XML(written);
}

// The same edits in the traditional encoding read back as given.
TEST_F(XmlEditForms, TraditionalEditsReadBackAsGiven) {
  SetAnsiNistItlVersion(2000, 0);
  for (const FormsCase &c : Cases()) {
    SCOPED_TRACE("Type-" + std::to_string(c.type) + " " + std::to_string(c.field) + " " + c.item);
    const int32_t idc = NewRecord(c.type);
    ASSERT_GE(idc, 0) << LastError();
    InsertRecordTxtField(c.type, idc, c.field, c.item, "NEW");
    ASSERT_EQ(LastError(), kOk);
    ASSERT_EQ(Read(HeldBytes()), 1) << LastError();
    const std::string text = Text(ReadRecordTxtField(c.type, idc, c.field, nullptr));
    EXPECT_NE(text.find("NEW"), std::string::npos) << text;
  }
}

// Every row that names more than one element for its value (names joined by '|' or paths by ';' at the last level,
// or a name with a substitute) has its forms listed above.
TEST(XmlEditFormsTable, EveryRowWithFormsIsListed) {
  const std::vector<FormsCase> cases = Cases();
  for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99}) {
    for (const corvane::XmlFieldRow &row : corvane::XmlWriterTypeOf(type)->rows()) {
      if (!row.path || !*row.path) continue;
      const std::string path = row.path;
      const std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
      const bool forms = path.find(';') != std::string::npos || last.find('|') != std::string::npos ||
                         !corvane::XmlSubstituteName(last).empty();
      if (!forms) continue;
      bool listed = false;
      for (const FormsCase &c : cases) listed = listed || (c.type == type && c.field == row.field && row.item == std::string(c.item));
      EXPECT_TRUE(listed) << "Type-" << type << " " << row.field << " " << row.item << ": " << path;
    }
  }
}

namespace {

std::vector<std::string> Split(const std::string &text, char at) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string Unmarked(std::string text) {
  std::erase(text, '+');
  return text;
}

std::string LastStep(const std::string &path) { return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1); }

// `path` ends with `tail` at a level boundary.
bool EndsWithLevels(const std::string &path, const std::string &tail) {
  return path == tail || (path.size() > tail.size() && path.ends_with(tail) && path[path.size() - tail.size() - 1] == '/');
}

}  // namespace

// The reader's own tables agree with the field tables: every choice a reader makes among elements for a field (a
// last level of several names, or a row taking the first of several paths) is a row of the type's field table that
// names the same elements in the same order (a last level's names may stand among more of the row's).
TEST(XmlEditFormsTable, EveryReaderChoiceIsARowWithTheSameForms) {
  int choices = 0;
  for (int type : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99}) {
    const auto rows = corvane::XmlWriterTypeOf(type)->rows();
    for (const corvane::XmlRow &r : corvane::XmlReaderFor(type).rows) {
      std::vector<std::string> paths;
      for (const corvane::XmlPart &part : r.parts) {
        if (!part.path) break;
        if (!part.group) {
          paths.push_back(part.path);
          continue;
        }
        for (const corvane::XmlPart &inner : part.group->parts) {
          if (!inner.path) break;
          paths.push_back(std::string(part.path) + '/' + inner.path);
        }
      }
      // A last level of several names: a row of the field whose last level lists them in that order.
      for (const std::string &path : paths) {
        const std::string last = LastStep(path);
        if (last.find('|') == std::string::npos) continue;
        ++choices;
        bool found = false;
        for (const corvane::XmlFieldRow &row : rows)
          found = found || (row.field == r.row && row.path &&
                            ('|' + Unmarked(LastStep(row.path)) + '|').find('|' + last + '|') != std::string::npos);
        EXPECT_TRUE(found) << "Type-" << type << " field " << r.row << ": " << path;
      }
      // The first of several paths: a row of the field whose paths (or last-level names) end them, in that order.
      if (r.kind != corvane::XmlRowKind::Single || paths.size() < 2) continue;
      ++choices;
      bool found = false;
      for (const corvane::XmlFieldRow &row : rows) {
        if (row.field != r.row || !row.path) continue;
        std::vector<std::string> forms = Split(Unmarked(row.path), ';');
        if (forms.size() == 1) {
          const std::string stem = forms[0].substr(0, forms[0].size() - LastStep(forms[0]).size());
          forms.clear();
          for (const std::string &name : Split(LastStep(row.path), '|')) forms.push_back(stem + Unmarked(name));
        }
        bool same = forms.size() == paths.size();
        for (size_t i = 0; same && i < forms.size(); ++i) same = EndsWithLevels(paths[i], forms[i]);
        found = found || same;
      }
      EXPECT_TRUE(found) << "Type-" << type << " field " << r.row << ": " << paths.front() << " ...";
    }
  }
  EXPECT_GT(choices, 0);
}

// The XML record readers find every path in one walk of a record's element tree, and pass over the fields
// none of whose paths finds an element. Checked against looking each path up on its own from the record
// element (the readers' rules as written), on records of every type holding random parts of what their
// readers read: the deprecated substitutes, the choices of a step, runs of siblings and mixed content.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "corvane.h"
#include "dictionary.h"
#include "engine.h"
#include "xml/xml_builder.h"
#include "xml_reader.h"

using namespace xmltest;

namespace {

class NoItems final : public corvane::XmlItems {
 public:
  std::string *Item(std::string_view) override { return nullptr; }
};

// Every path below the record element that a reader's rows look at.
std::vector<std::string> PathsOf(const corvane::XmlRecordReader &reader) {
  std::vector<std::string> paths;
  for (const corvane::XmlRow &row : reader.rows) {
    if (row.when) paths.emplace_back(row.when);
    for (size_t i = 0; i < row.parts.size() && row.parts[i].path; ++i) {
      const corvane::XmlPart &part = row.parts[i];
      const std::string path = part.path;
      if (!path.empty()) paths.push_back(path);
      if (part.group)
        for (const corvane::XmlPart &inner : part.group->parts) {
          if (!inner.path) break;
          paths.push_back(path.empty() ? std::string(inner.path) : path + "/" + inner.path);
        }
      // The parts of a list are read below each sibling of its first element.
      const bool list = row.kind == corvane::XmlRowKind::List || row.kind == corvane::XmlRowKind::ListInto ||
                        row.kind == corvane::XmlRowKind::ListLists;
      if (list && i > 0) paths.push_back(std::string(row.parts[0].path) + "/" + part.path);
    }
  }
  if (reader.payload && std::string(reader.payload) != corvane::kFindPayload) paths.emplace_back(reader.payload);
  return paths;
}

// One name of a step: any of its choices, sometimes as its deprecated substitute.
std::string NameFor(std::string step, std::mt19937 &random) {
  std::vector<std::string> names;
  for (size_t bar; (bar = step.find('|')) != std::string::npos; step.erase(0, bar + 1)) names.push_back(step.substr(0, bar));
  names.push_back(step);
  std::string name = names[random() % names.size()];
  const std::string_view substitute = corvane::XmlSubstituteName(name);
  if (!substitute.empty() && random() % 2) name = std::string(substitute);
  return name;
}

// Adds `path` below `record`: steps reuse the first child of their name, or, now and then, a new sibling.
void AddPath(pugi::xml_node record, const std::string &path, std::mt19937 &random, int &texts) {
  pugi::xml_node node = record;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string name = NameFor(path.substr(start, slash - start), random);
    pugi::xml_node child = node.child(name.c_str());
    if (!child || random() % 6 == 0) child = node.append_child(name.c_str());
    node = child;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (random() % 4) node.append_child(pugi::node_pcdata).set_value(("t" + std::to_string(++texts)).c_str());
}

}  // namespace

TEST(XmlWalk, EveryTypeReadsWhatLookingEachPathUpReads) {
  SetCorvaneErrorReportMode(0);
  std::mt19937 random(20240611);
  for (const int type : corvane::kRecordTypes) {
    if (type == 1) continue;
    SCOPED_TRACE(type);
    const corvane::XmlRecordReader &reader = corvane::XmlReaderFor(type);
    const std::vector<std::string> paths = PathsOf(reader);
    // Records holding none, a few, half or most of the paths.
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("itl:NISTBiometricInformationExchangePackage");
    int texts = 0;
    constexpr int kRecords = 24;
    for (int k = 0; k < kRecords; ++k) {
      pugi::xml_node record = root.append_child(corvane::XmlRecordElementName(type));
      const unsigned percent = std::vector<unsigned>{0, 5, 50, 95}[static_cast<size_t>(k % 4)];
      for (const std::string &path : paths)
        if (random() % 100 < percent) AddPath(record, path, random, texts);
    }
    root.append_child("itl:PackageInformationRecord");  // a transaction holds its Type-1 record
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    ASSERT_EQ(nisttest::Read(out.str()), 1) << nisttest::LastError();
    ASSERT_EQ(ReadNumberOfRecords(type), kRecords);

    corvane::Engine &e = corvane::NIST;
    const corvane::XmlNode held = corvane::DocumentElement(e.NIST_XML_Doc.get());
    int k = 0;
    for (corvane::XmlNode n = held.FirstChild(); n && k < kRecords; n = n.NextSibling(), ++k) {
      const corvane::NistRecord &rec = *e.Type(type).List[static_cast<size_t>(k)];
      const corvane::DictionaryRef dict =
          type == 2 ? e.StringGridInternal2_Template : corvane::FieldDictionaryFor(type, 1);
      corvane::FieldTable expected(dict);
      NoItems items;
      std::string scratch, cell;
      corvane::XmlReadContext ctx{expected, items, scratch, cell};
      corvane::ReadXmlRows(reader.rows, n, ctx);
      for (int row = 1; row < expected.RowCount(); ++row)
        ASSERT_EQ(rec.Field_Grid.Value(row), expected.Value(row)) << "record " << k << ", row " << row;
      std::string lines, expectedLines;
      rec.Field_Grid.ExportLines(lines);
      expected.ExportLines(expectedLines);
      EXPECT_EQ(lines, expectedLines) << "record " << k;
      EXPECT_EQ(rec.IDC_Text, std::string(expected.Value(2)));
    }
  }
}

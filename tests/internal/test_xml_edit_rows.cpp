// Every writing row of the XML field tables: the written document holds the value at the row's path, the
// value reads back through the XML reader under the row's field, and rows without an element are refused
// and change nothing.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/strict_xml.h"
#include "corvane.h"
#include "xml_edit_tables.h"

using namespace nisttest;

namespace {

constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

std::string HeldBytes() {
  const int32_t size = ReadSizeOfNISTByteArray();
  const uint8_t *bytes = ReadNISTByteArray();
  return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(size)) : "";
}

std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A value a row takes: the header items of Types 3 to 8 and the line lengths and bits per pixel of the image
// types take numbers, the header's compression a code every one of these types draws (1: WSQ or Group 4), the
// compression of the image types a name the image call knows; other rows any text.
bool HeaderCompressionRow(int type, const corvane::XmlFieldRow &row) {
  return type >= 3 && type <= 8 && row.field == (type <= 6 ? 8 : type == 7 ? 9 : 4);
}
bool NumericRow(int type, const corvane::XmlFieldRow &row) {
  const std::string item = row.item ? row.item : "";
  return (type >= 3 && type <= 8) || (type >= 10 && (item == "HLL" || item == "VLL" || item == "BPX"));
}
std::string RowValue(int type, size_t i, const corvane::XmlFieldRow &row, const std::string &text) {
  if (HeaderCompressionRow(type, row)) return "1";
  if (NumericRow(type, row)) return std::to_string(200 + i);
  if (type >= 10 && std::string(row.item ? row.item : "") == "CGA") return "JPEGB";
  return text;
}

// The written record element: the Type-1 record, or the record of its type that bears the IDC.
pugi::xml_node RecordElement(const pugi::xml_document &doc, const corvane::XmlWriterType &type, int32_t idc) {
  const char *name = type.recordElement;
  for (pugi::xml_node r = doc.document_element().child(name); r; r = r.next_sibling(name))
    if (type.type == 1 || r.child("biom:ImageReferenceIdentification").child("nc:IdentificationID").text().as_int(-1) == idc)
      return r;
  return {};
}

// The name a new element of a '|'-separated list of names gets: the one marked '+', else the first.
std::string NewName(const std::string &names) {
  const size_t marked = names.find('+');
  if (marked == std::string::npos) return names.substr(0, names.find('|'));
  return names.substr(marked + 1, names.find('|', marked) - marked - 1);
}

// The element a row names in a new record: each '/'-separated level the first child of the level's new
// name. A row may list whole paths joined by ';': a new record gets the one marked '+', else the first.
pugi::xml_node Walk(pugi::xml_node from, std::string path) {
  if (const size_t semicolon = path.find(';'); semicolon != std::string::npos) {
    const size_t marked = path.find(";+");
    path = marked == std::string::npos ? path.substr(0, semicolon) : path.substr(marked + 2, path.find(';', marked + 2) - marked - 2);
  }
  size_t start = 0;
  while (from && start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string level = path.substr(start, slash - start);
    from = from.child(NewName(level).c_str());
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return from;
}

std::string RowPath(const corvane::XmlWriterType &type, const corvane::XmlFieldRow &row) {
  if (row.from == corvane::XmlFrom::Record || !*type.start) return row.path;
  return std::string(type.start) + '/' + row.path;
}

// A row that names an element: its type, its place in the type's table, the table and the row.
struct WritingRow {
  int type;
  size_t index;
  const corvane::XmlWriterType *table;
  const corvane::XmlFieldRow *row;
};

// Every such row of every type, in table order.
std::vector<WritingRow> WritingRows() {
  std::vector<WritingRow> all;
  for (int type : kTypes) {
    const corvane::XmlWriterType *table = corvane::XmlWriterTypeOf(type);
    const auto rows = table->rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].path && *rows[i].path) all.push_back({type, i, table, &rows[i]});
  }
  return all;
}

class XmlEditRowsDoc : public testing::Test {
 protected:
  void SetUp() override {
    SetCorvaneErrorReportMode(0);
    SetAnsiNistItlVersion(2000, 1);
  }
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
};

}  // namespace

// Checked in the document itself, so it holds with or without a reader: every row selected by its own
// field and item puts the value at its path, and only there.
TEST_F(XmlEditRowsDoc, EveryWritingRowLandsAtItsPath) {
  int checked = 0;
  std::vector<std::string> written;
  for (const WritingRow &w : WritingRows()) {
    const int type = w.type;
    const size_t i = w.index;
    const corvane::XmlWriterType &t = *w.table;
    const corvane::XmlFieldRow &row = *w.row;
    if (row.fingerPosition) continue;  // the slots have tests of their own
    SCOPED_TRACE("Type-" + std::to_string(type) + " row " + std::to_string(i) + " (" + row.item + ")");
    ASSERT_EQ(CreateNewNISTFile(), 1);
    // Numbers and compression names are written as an element's whole text.
    const std::string text = "V" + std::to_string(type) + "R" + std::to_string(i) + " <&>";
    const std::string value = RowValue(type, i, row, text);
    const std::string path = RowPath(t, row);
    // A one-digit code is marked with its element's name.
    const std::string mark = HeaderCompressionRow(type, row) ? ">" + value + "</" + path.substr(path.rfind('/') + 1)
                             : value != text                 ? ">" + value + "<"
                                                             : value.substr(0, value.size() - 3);
    ASSERT_EQ(InsertRecordTxtField(type, type == 1 ? 0 : -1, row.field, row.item, value.c_str()), type == 1 ? 1 : 0)
        << LastError();
    const int32_t idc = 0;
    const std::string bytes = HeldBytes();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
    const pugi::xml_node record = RecordElement(doc, t, idc);
    ASSERT_TRUE(record);
    EXPECT_EQ(std::string(Walk(record, RowPath(t, row)).child_value()), value) << RowPath(t, row);
    EXPECT_EQ(bytes.find(mark), bytes.rfind(mark)) << "the value is written once";
    written.push_back(bytes);
    ++checked;
  }
  EXPECT_GT(checked, 1000);
  EXPECT_STRICT_XML(written);
}

// A row without an element is refused and leaves the document as it was; the content summary's row is
// accepted and changes nothing.
TEST_F(XmlEditRowsDoc, RowsWithoutAnElementChangeNothing) {
  int checked = 0;
  std::vector<std::string> written;
  for (int type : kTypes) {
    const auto rows = corvane::XmlWriterTypeOf(type)->rows();
    for (const corvane::XmlFieldRow &row : rows) {
      if (row.path && *row.path) continue;
      SCOPED_TRACE("Type-" + std::to_string(type) + " " + row.item);
      ASSERT_EQ(CreateNewNISTFile(), 1);
      const int32_t idc = 0;
      if (type != 1) {  // the record, made through its first row that writes
        const corvane::XmlFieldRow *first = &rows[0];
        while (!first->path || first->fingerPosition) ++first;
        ASSERT_EQ(InsertRecordTxtField(type, -1, first->field, first->item, "1"), 0) << LastError();
      }
      const std::string before = HeldBytes();
      const bool kept = row.path != nullptr;
      EXPECT_EQ(InsertRecordTxtField(type, idc, row.field, row.item, "X"), kept ? 1 : 0);
      EXPECT_EQ(LastError() == kOk, kept) << LastError();
      EXPECT_EQ(HeldBytes(), before);
      written.push_back(before);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  EXPECT_STRICT_XML(written);
}

// Every row of every type reads back what was written through it.
TEST(XmlEditRows, EveryWritingRowReadsBack) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 1);
  ASSERT_EQ(CreateNewNISTFile(), 1);
  ASSERT_EQ(Read(HeldBytes()), 1) << LastError();
  int checked = 0;
  std::vector<std::string> written;
  for (const WritingRow &w : WritingRows()) {
    const int type = w.type;
    const size_t i = w.index;
    const corvane::XmlFieldRow &row = *w.row;
    const std::string where = "Type-" + std::to_string(type) + " row " + std::to_string(i) + " (" +
                              std::to_string(row.field) + " " + row.item + ")";
    SCOPED_TRACE(where);
    ASSERT_EQ(corvane::SelectXmlFieldRow(w.table->rows(), row.field, Upper(row.item), row.item), &row);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    const std::string value = RowValue(type, i, row, "V" + std::to_string(type) + "R" + std::to_string(i) + ".");
    if (row.fingerPosition) {  // the slots live in the image element that image data brings
      ASSERT_EQ(InsertRecordBinaryFieldFromMemory(type, -1, reinterpret_cast<const uint8_t *>("abc"), 3, "NONE", 0, 1, 1), 0);
      ASSERT_EQ(InsertRecordTxtField(type, 0, row.field, row.item, value.c_str()), 0);
    } else {
      ASSERT_EQ(InsertRecordTxtField(type, type == 1 ? 0 : -1, row.field, row.item, value.c_str()), type == 1 ? 1 : 0)
          << LastError();
    }
    written.push_back(HeldBytes());
    ASSERT_EQ(Read(written.back()), 1) << LastError();
    const std::string text = Text(ReadRecordTxtField(type, 0, row.field, nullptr));
    EXPECT_NE(text.find(value), std::string::npos) << where << " read: " << text;
    ++checked;
  }
  SetAnsiNistItlVersion(2000, 0);
  EXPECT_GT(checked, 0);
  EXPECT_STRICT_XML(written);
}

namespace {

// What an element may hold before an edit: its value as CDATA, in several sections, beside text and a comment;
// a comment alone, marked nil. `first` and `second` are the old value's parts.
enum class Held { Cdata, TwoCdata, Mixed, NilComment };

void MakeHeld(pugi::xml_node element, Held held, const std::string &first, const std::string &second) {
  while (element.first_child()) element.remove_child(element.first_child());
  switch (held) {
    case Held::Cdata: element.append_child(pugi::node_cdata).set_value(first.c_str()); break;
    case Held::TwoCdata:
      element.append_child(pugi::node_cdata).set_value(first.c_str());
      element.append_child(pugi::node_cdata).set_value(second.c_str());
      break;
    case Held::Mixed:
      element.append_child(pugi::node_pcdata).set_value(first.c_str());
      element.append_child(pugi::node_comment).set_value(" note ");
      element.append_child(pugi::node_cdata).set_value(second.c_str());
      break;
    case Held::NilComment:
      element.append_attribute("xsi:nil").set_value("true");
      element.append_child(pugi::node_comment).set_value(" note ");
      break;
  }
}

// The element a row writes in the written record: a finger-position slot is the n-th code (the first for all six).
pugi::xml_node RowElement(pugi::xml_node record, const corvane::XmlWriterType &type, const corvane::XmlFieldRow &row) {
  pugi::xml_node e = Walk(record, RowPath(type, row));
  for (int n = 1; row.fingerPosition && row.fingerPosition != corvane::kAllFingerPositions && n < row.fingerPosition; ++n)
    e = e.next_sibling(e.name());
  return e;
}

}  // namespace

// Every writing row, on an element holding its value as CDATA (one section or two), as text beside a comment and
// CDATA, or nil holding a comment alone: the edit leaves the element holding the new text alone, not nil, in the
// document and on a fresh read; an empty value leaves it empty, no white space in it.
TEST(XmlEditRows, EveryWritingRowReplacesWhatTheElementHeld) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 1);
  constexpr Held kHeld[] = {Held::Cdata, Held::TwoCdata, Held::Mixed, Held::NilComment};
  int checked = 0;
  std::vector<std::string> written;
  for (const WritingRow &w : WritingRows()) {
    const int type = w.type;
    const size_t i = w.index;
    const corvane::XmlWriterType &t = *w.table;
    const corvane::XmlFieldRow &row = *w.row;
    const bool header = type >= 3 && type <= 8;
    // Header items, line lengths and bits per pixel take numbers, a compression field a name the image call knows.
    const bool numeric = NumericRow(type, row);
    const bool compression = type >= 10 && std::string(row.item ? row.item : "") == "CGA";
    const bool code = HeaderCompressionRow(type, row);
    const std::string old1 = code ? "0" : numeric ? std::to_string(100 + i) : compression ? "WSQ20" : "ORI1" + std::to_string(i);
    const std::string old2 = code ? "0" : numeric ? std::to_string(300 + i) : compression ? "NONE" : "ORI2" + std::to_string(i);
    const std::string value = RowValue(type, i, row, "NEW" + std::to_string(i) + " <&>");
    const int32_t idc = 0;
    for (const Held held : kHeld) {
      for (const bool empty : {false, true}) {
        if (empty && held != Held::NilComment) continue;
        const std::string given = empty ? "" : value;
        SCOPED_TRACE("Type-" + std::to_string(type) + " row " + std::to_string(i) + " (" + std::to_string(row.field) +
                     " " + row.item + "), held form " + std::to_string(static_cast<int>(held)) + ", value '" + given + "'");
        // The record with the row's element, written by the editor, then given the held form.
        ASSERT_EQ(CreateNewNISTFile(), 1);
        if (row.fingerPosition) {
          ASSERT_EQ(InsertRecordBinaryFieldFromMemory(type, -1, reinterpret_cast<const uint8_t *>("abc"), 3, "NONE", 0, 1, 1), 0);
          ASSERT_EQ(InsertRecordTxtField(type, idc, row.field, row.item, old1.c_str()), 0) << LastError();
        } else {
          ASSERT_EQ(InsertRecordTxtField(type, type == 1 ? 0 : -1, row.field, row.item, old1.c_str()), type == 1 ? 1 : 0)
              << LastError();
        }
        std::string bytes = HeldBytes();
        {
          pugi::xml_document doc;
          ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
          const pugi::xml_node element = RowElement(RecordElement(doc, t, idc), t, row);
          ASSERT_TRUE(element) << RowPath(t, row);
          MakeHeld(element, held, old1, old2);
          std::ostringstream out;
          doc.save(out, "", pugi::format_raw);
          bytes = out.str();
        }
        ASSERT_EQ(Read(bytes), 1) << LastError();
        const int32_t result = InsertRecordTxtField(type, idc, row.field, row.item, given.c_str());
        const bool refused = LastError() != kOk;
        written.push_back(HeldBytes());
        // A header item, and a field a picture is drawn from that takes no empty value, stays as it was, written
        // without white space.
        if (empty && (header || refused)) {
          pugi::xml_document doc;
          ASSERT_TRUE(doc.load_buffer(written.back().data(), written.back().size(),
                                      pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata));
          const pugi::xml_node element = RowElement(RecordElement(doc, t, idc), t, row);
          EXPECT_EQ(element.first_child().type(), pugi::node_comment);
          EXPECT_FALSE(element.first_child().next_sibling()) << "beside the comment: '" << element.last_child().value() << "'";
          continue;
        }
        ASSERT_EQ(result, type == 1 ? 1 : idc) << LastError();

        // The document, white space kept: the element holds the given text alone, and is not nil.
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(written.back().data(), written.back().size(),
                                    pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata));
        const pugi::xml_node element = RowElement(RecordElement(doc, t, idc), t, row);
        ASSERT_TRUE(element);
        if (given.empty()) {
          EXPECT_FALSE(element.first_child()) << "held: " << element.first_child().value();
        } else {
          EXPECT_EQ(element.first_child().type(), pugi::node_pcdata);
          EXPECT_EQ(std::string(element.first_child().value()), given);
          EXPECT_FALSE(element.first_child().next_sibling()) << "more beside the text";
        }
        EXPECT_EQ(bool(element.attribute("xsi:nil")), given.empty()) << "nil only while empty";

        // A fresh read gives the field the value, and nothing of what the element held.
        ASSERT_EQ(Read(written.back()), 1) << LastError();
        const std::string text = Text(ReadRecordTxtField(type, idc, row.field, nullptr));
        if (!given.empty()) {
          EXPECT_NE(text.find(given), std::string::npos) << "read: " << text;
        }
        EXPECT_EQ(text.find(old1), std::string::npos) << "read: " << text;
        EXPECT_EQ(text.find(old2), std::string::npos) << "read: " << text;
        ++checked;
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
  EXPECT_GT(checked, 0);
  // Judged in batches that fit on one command line.
  for (size_t at = 0; at < written.size(); at += 500)
    EXPECT_STRICT_XML(std::vector<std::string>(written.begin() + static_cast<std::ptrdiff_t>(at),
                                               written.begin() + static_cast<std::ptrdiff_t>(std::min(at + 500, written.size()))));
}

// The same edits in the traditional encoding: every row's field and item that the traditional editor takes reads
// back as given.
TEST(XmlEditRows, EveryWritingRowReadsBackInTheTraditionalEncoding) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const uint8_t pixels[4] = {1, 2, 3, 4};
  int taken = 0;
  for (const WritingRow &w : WritingRows()) {
    const int type = w.type;
    const size_t i = w.index;
    const corvane::XmlFieldRow &row = *w.row;
    SCOPED_TRACE("Type-" + std::to_string(type) + " row " + std::to_string(i) + " (" + std::to_string(row.field) +
                 " " + row.item + ")");
    const bool header = type >= 3 && type <= 8;
    const std::string value = header ? std::to_string(200 + i) : "NEW" + std::to_string(i) + " <&>";
    ASSERT_EQ(CreateNewNISTFile(), 1);
    int32_t idc = 0;
    if (type == 2 || type == 9 || type == 18 || type == 98)
      idc = InsertRecordTxtField(type, -1, type == 2 ? 39 : 3, type == 18 ? "DLS_LTY" : "", "1");
    else if (type != 1)
      idc = InsertRecordBinaryFieldFromMemory(type, -1, pixels, 4, "NONE", 0, 2, 2);
    ASSERT_GE(idc, 0) << LastError();
    InsertRecordTxtField(type, idc, row.field, row.item, value.c_str());
    if (LastError() != kOk) continue;  // a field or item of the XML encoding's own
    ASSERT_EQ(Read(HeldBytes()), 1) << LastError();
    const std::string text = Text(ReadRecordTxtField(type, idc, row.field, nullptr));
    EXPECT_NE(text.find(value), std::string::npos) << "read: " << text;
    ++taken;
  }
  EXPECT_GT(taken, 1000);
}

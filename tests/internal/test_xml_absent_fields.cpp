// Fields the record does not hold, in the XML encoding: each reads the same whatever else the record holds
// (a parent element another field's edit makes included), a field of several joined elements never reads
// as "", and the size and whole-record readers agree with the field read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "corvane.h"
#include "xml/xml_builder.h"
#include "xml/xml_edit_helpers.h"
#include "xml_edit_tables.h"
#include "xml_reader.h"

using namespace nisttest;

namespace {

// Every field of the record as read, from 1 to the last the type has.
std::vector<std::string> ReadFields(int type, int32_t idc) {
  std::vector<std::string> values(1);
  for (int f = 1;; ++f) {
    const char *name = ReadRecordTxtFieldName(type, idc, f);
    if (!name) break;
    values.push_back(Text(ReadRecordTxtField(type, idc, f, nullptr)));
  }
  return values;
}

// A value that reads as nothing: empty, or separators alone.
bool Absent(const std::string &value) {
  for (size_t i = 0; i < value.size(); i += 2)
    if (value.compare(i, 2, ", ") != 0) return false;
  return true;
}

// The size readers and the whole-record text say what the field reads say; with `byName`, so do the reads
// by each field's name.
void ExpectReadersAgree(int type, int32_t idc, const std::vector<std::string> &values, bool byName) {
  std::string lines;
  std::map<std::string, size_t> firstNamed;  // a name two fields share reaches the first
  for (size_t f = 1; f < values.size(); ++f) {
    const int field = static_cast<int>(f);
    ASSERT_EQ(ReadSizeOfRecordTxtField(type, idc, field, nullptr), static_cast<int32_t>(values[f].size())) << field;
    const std::string name = Text(ReadRecordTxtFieldName(type, idc, field));
    if (byName) {
      const size_t named = firstNamed.try_emplace(name, f).first->second;
      ASSERT_EQ(Text(ReadRecordTxtField(type, idc, -1, name.c_str())), values[named]) << name;
      ASSERT_EQ(ReadSizeOfRecordTxtField(type, idc, -1, name.c_str()), static_cast<int32_t>(values[named].size())) << name;
    }
    lines += name + "," + values[f] + "\n";
  }
  EXPECT_EQ(Text(ReadRecordExportedTxtFields(type, idc)), lines);
  EXPECT_EQ(ReadSizeOfRecordExportedTxtFields(type, idc), static_cast<int32_t>(lines.size()));
}

// The fields the type's reader joins from several elements, each in its place.
std::vector<int> JoinedFields(int type) {
  std::vector<int> fields;
  if (type == 1) return fields;  // read by its own reader: every joined field always
  for (const corvane::XmlRow &row : corvane::XmlReaderFor(type).rows) {
    if (row.kind != corvane::XmlRowKind::Join && row.kind != corvane::XmlRowKind::Repeat) continue;
    size_t parts = 0;
    for (const corvane::XmlPart &p : row.parts) {
      if (!p.path) break;
      if (!p.group) {
        ++parts;
        continue;
      }
      for (const corvane::XmlPart &inner : p.group->parts) {
        if (!inner.path) break;
        ++parts;
      }
    }
    if (parts > 1) fields.push_back(row.row);
  }
  return fields;
}

// A value the row's field takes: most take any text; numbers, codes and compression names are tried next.
bool EditRow(int type, int32_t idc, const corvane::XmlFieldRow &row) {
  for (const char *value : {"7", "JPEGB"})
    if (InsertRecordTxtField(type, idc, row.field, row.item, value) == (type == 1 ? 1 : idc)) return true;
  return false;
}

using XmlAbsentFields = xmltest::XmlEdit;

}  // namespace

// A new record of every type; then, for each row of the type's edit table, the same record with that row
// written: every field the record does not hold reads as it did on the new record (14.904, the capture
// device, whatever 14.993 adds to the capture detail), and no joined field reads "".
TEST_F(XmlAbsentFields, OneAnswerWhateverElseTheRecordHolds) {
  size_t edits = 0, joined = 0;
  for (const int type : xmltest::kRecordTypes) {
    SCOPED_TRACE("Type-" + std::to_string(type));
    const int32_t idc = xmltest::FreshRecord(type);
    ASSERT_GE(idc, 0) << LastError();
    const std::vector<std::string> bare = ReadFields(type, idc);
    ASSERT_GT(bare.size(), 2u);
    ExpectReadersAgree(type, idc, bare, true);
    for (const int f : JoinedFields(type)) {
      EXPECT_NE(bare[static_cast<size_t>(f)], "") << "field " << f << " of several joined elements";
      ++joined;
    }
    for (const corvane::XmlFieldRow &row : corvane::XmlWriterTypeOf(type)->rows()) {
      if (!row.path || !*row.path || row.fingerPosition) continue;
      SCOPED_TRACE("after an edit of field " + std::to_string(row.field) + " by " + row.item);
      ASSERT_EQ(xmltest::FreshRecord(type), idc);
      if (!EditRow(type, idc, row)) continue;
      ++edits;
      const std::vector<std::string> values = ReadFields(type, idc);
      ASSERT_EQ(values.size(), bare.size());
      for (size_t f = 1; f < bare.size(); ++f) {
        if (static_cast<int>(f) != row.field && Absent(bare[f])) {
          EXPECT_EQ(values[f], bare[f]) << "field " << f;
        }
      }
      ExpectReadersAgree(type, idc, values, false);
    }
    // A record element that holds its category and IDC alone (no image, detail or capture element).
    if (type == 1) continue;
    SCOPED_TRACE("a record element holding nothing else");
    const std::string element = xmltest::Record(corvane::XmlRecordElementName(type), type, "0");
    ASSERT_EQ(xmltest::ReadXml(xmltest::Package(
                  xmltest::Type1(xmltest::ContentSummary({{type, "0"}})) + element)),
              1)
        << LastError();
    const std::vector<std::string> held = ReadFields(type, 0);
    ASSERT_EQ(held.size(), bare.size());
    for (size_t f = 3; f < bare.size(); ++f) {
      if (Absent(bare[f])) {
        EXPECT_EQ(held[f], bare[f]) << "field " << f;
      }
    }
    ExpectReadersAgree(type, 0, held, false);
  }
  EXPECT_GT(edits, 900u);
  EXPECT_GT(joined, 100u);
}

// The case as a host meets it: a library-made fingerprint record, its capture device (14.904) before and after
// the capture agency's name (14.993, SAN) is set.
TEST_F(XmlAbsentFields, CaptureDeviceBeforeAndAfterAgencyName) {
  const int32_t idc = xmltest::FreshRecord(14);
  ASSERT_EQ(idc, 0) << LastError();
  EXPECT_EQ(Text(ReadRecordTxtField(14, idc, 904, nullptr)), ", , ");
  EXPECT_EQ(Text(ReadRecordTxtField(14, idc, 902, nullptr)), ", , , ");
  ASSERT_EQ(InsertRecordTxtField(14, idc, -1, "SAN", "Agency"), idc) << LastError();
  EXPECT_EQ(Text(ReadRecordTxtField(14, idc, 993, nullptr)), "Agency");
  EXPECT_EQ(Text(ReadRecordTxtField(14, idc, -1, "MMS")), ", , ");
  EXPECT_EQ(ReadSizeOfRecordTxtField(14, idc, 904, nullptr), 4);
}

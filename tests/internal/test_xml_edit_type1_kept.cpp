// An XML edit re-reads the Type-1 record only when it changed the Type-1 element or the records it lists; after
// every kind of edit, the Type-1 texts and the IDC counter are those a fresh read of the edited document gives.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "common/capi_helpers.h"
#include "corvane.h"

namespace {

// A transaction of two Type-2 records and a Type-14 record whose content summary also lists a Type-2 IDC of
// 77 that no record has: the IDC counter starts past it.
std::string Fixture() {
  SetAnsiNistItlVersion(2011, 1);
  if (CreateNewNISTFile() != 1) return {};
  InsertRecordTxtField(2, -1, 30, "NAM_NM2", "JOHN");
  InsertRecordTxtField(2, -1, 30, "NAM_NM2", "MARY");
  const std::vector<uint8_t> pixels(16 * 16, 7);
  InsertRecordBinaryFieldFromMemory(14, -1, pixels.data(), 16 * 16, "NONE", -1, 16, 16);
  const uint8_t *bytes = ReadNISTByteArray();
  if (!bytes) return {};
  pugi::xml_document doc;
  if (!doc.load_buffer(bytes, static_cast<size_t>(ReadSizeOfNISTByteArray()))) return {};
  pugi::xml_node summary = doc.document_element()
                               .child("itl:PackageInformationRecord")
                               .child("biom:Transaction")
                               .child("biom:TransactionContentSummary");
  pugi::xml_node entry = summary.append_copy(summary.child("biom:ContentRecordSummary"));
  entry.child("biom:ImageReferenceIdentification").child("nc:IdentificationID").text().set("77");
  std::ostringstream out;
  doc.save(out);
  return out.str();
}

int32_t ReadText(const std::string &xml) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(xml.data()), static_cast<int32_t>(xml.size()));
}

std::string Bytes() {
  const uint8_t *b = ReadNISTByteArray();
  return b ? std::string(reinterpret_cast<const char *>(b), static_cast<size_t>(ReadSizeOfNISTByteArray())) : "";
}

// The Type-1 record's texts, and the IDC a new Type-2 record takes (an edit of its own, made last).
std::string Type1AndNextIdc() {
  std::string seen = nisttest::Text(ReadRecordExportedTxtFields(1, 0)) + "\n";
  seen += "next IDC " + std::to_string(InsertRecordTxtField(2, -1, 30, "NAM_NM2", "NEW"));
  return seen;
}

}  // namespace

TEST(XmlEditType1, EveryEditLeavesTheType1RecordAsAFreshReadGivesIt) {
  SetCorvaneErrorReportMode(0);
  const std::string fixture = Fixture();
  ASSERT_FALSE(fixture.empty()) << nisttest::LastError();
  const std::vector<uint8_t> pixels(8 * 8, 3);
  ASSERT_EQ(ReadText(fixture), 1) << nisttest::LastError();
  const int32_t first = ReadIDCofRecord(2, 1), second = ReadIDCofRecord(2, 2), image = ReadIDCofRecord(14, 1);
  struct Edit {
    const char *name;
    std::function<bool()> apply;
  };
  const Edit edits[] = {
      {"Type-2 field", [&] { return InsertRecordTxtField(2, first, 30, "NAM_NM2", "PAUL") >= 0; }},
      {"Type-2 field in new elements", [&] { return InsertRecordTxtField(2, second, 30, "NAM_NM4", "Q") >= 0; }},
      {"Type-14 field", [&] { return InsertRecordTxtField(14, image, 20, "", "SRC") >= 0; }},
      {"Type-14 data",
       [&] { return InsertRecordBinaryFieldFromMemory(14, image, pixels.data(), 8 * 8, "NONE", -1, 8, 8) >= 0; }},
      {"Type-1 field", [] { return InsertRecordTxtField(1, 0, 8, "", "AGENCY") >= 0; }},
      {"new Type-2 record", [] { return InsertRecordTxtField(2, -1, 30, "NAM_NM2", "ANN") >= 0; }},
      {"Type-2 record deleted", [&] { return DeleteRecord(2, second) == 1; }},
  };
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.name);
    ASSERT_EQ(ReadText(fixture), 1) << nisttest::LastError();
    // A Type-1 edit, the edit, and one elsewhere: the re-reads follow one another in every order.
    ASSERT_GE(InsertRecordTxtField(1, 0, 8, "", "ORI1"), 0) << nisttest::LastError();
    ASSERT_TRUE(edit.apply()) << nisttest::LastError();
    ASSERT_GE(InsertRecordTxtField(2, first, 30, "NAM_NM3", "R"), 0) << nisttest::LastError();
    const std::string edited = Bytes();
    ASSERT_FALSE(edited.empty());
    const std::string kept = Type1AndNextIdc();
    ASSERT_EQ(ReadText(edited), 1) << nisttest::LastError();
    EXPECT_EQ(kept, Type1AndNextIdc());
    EXPECT_GT(std::stoi(kept.substr(kept.rfind(' ') + 1)), 77) << kept;  // past the summary's IDC
  }
}

// A read of another document that fails partway, after it read that document's Type-1 record, leaves the held
// document's record as the one the next edit compares with: a Type-1 edit after it is read again, as a fresh
// read of the edited bytes gives it. Before, the failed read left the element of the document it let go named,
// so the edit kept the old Type-1 texts while the bytes held the new value.
TEST(XmlEditType1, AFailedReadOfAnotherDocumentLeavesTheType1EditReadAgain) {
  SetCorvaneErrorReportMode(0);
  const std::string fixture = Fixture();
  ASSERT_FALSE(fixture.empty()) << nisttest::LastError();
  ASSERT_EQ(ReadText(fixture), 1) << nisttest::LastError();
  ASSERT_GE(InsertRecordTxtField(1, 0, 8, "", "OTHER"), 0) << nisttest::LastError();
  const std::string other = Bytes();
  int failures = 0;
  for (int64_t k = 0;; ++k) {
    ASSERT_LT(k, 100000) << "the read never succeeded";
    ASSERT_EQ(ReadText(fixture), 1) << nisttest::LastError();
    allochook::FailAfter(k);
    const int32_t read = ReadText(other);
    allochook::Disarm();
    if (read == 1) break;
    ++failures;
    SCOPED_TRACE("allocation " + std::to_string(k) + " failed");
    const std::string value = "AGENCY" + std::to_string(k);
    ASSERT_GE(InsertRecordTxtField(1, 0, 8, "", value.c_str()), 0) << nisttest::LastError();
    const std::string edited = Bytes();
    ASSERT_FALSE(edited.empty());
    const std::string kept = Type1AndNextIdc();
    EXPECT_NE(kept.find("ORI," + value), std::string::npos) << kept;
    ASSERT_EQ(ReadText(edited), 1) << nisttest::LastError();
    EXPECT_EQ(kept, Type1AndNextIdc());
  }
  EXPECT_GT(failures, 0);
}

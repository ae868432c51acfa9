// Switching the encoding between transactions: a transaction read or made in one encoding releases what the
// other encoding held, so nothing of an earlier subject comes back after a switch. The switch itself releases
// nothing: the calls answer "not loaded" while the encoding switched to holds no transaction, and the one it
// held answers again, without a read, once switched back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "xml_edit_helpers.h"
#include "xml_field_checks.h"

using namespace xmltest;
using nisttest::kNotLoaded;
using nisttest::LastError;

namespace {

const std::string kFirst = "FIRST-SUBJECT";

std::string FirstXml() {
  return Package(Type1(El("biom:TransactionControlIdentification", Id(kFirst)) + ContentSummary({{2, "0"}})) +
                 Type2("0", El("int-i:RecordSubject", El("int-i:PersonName", El("nc:PersonSurName", kFirst)))));
}
std::string FirstTraditional() {
  return nisttest::Transaction({{2, "0", nisttest::Type2("0", {{18, kFirst}})}}, {{9, kFirst}});
}
std::string SecondTraditional() { return nisttest::Transaction({{2, "0", nisttest::Type2("0", {{18, "SECOND"}})}}, {{9, "SECOND"}}); }
std::string SecondXml() {
  return Package(Type1(El("biom:TransactionControlIdentification", Id("SECOND")) + ContentSummary({{2, "0"}})) +
                 Type2("0", El("int-i:RecordSubject", El("int-i:PersonName", El("nc:PersonSurName", "SECOND")))));
}

// Every call of the held transaction answers "not loaded", and no file is written.
void ExpectNothingHeld() {
  const std::string path = testing::TempDir() + "switch-never-written";
  std::filesystem::remove(path);
  const std::function<int32_t()> calls[] = {
      [] { return ReadNumberOfRecords(2); },
      [] { return CheckIfRecordTypeExists(1); },
      [] { return ReadSizeOfNISTByteArray(); },
      [] { return InsertRecordTxtField(2, 0, 18, "MNU", "x"); },
      [] { return InsertRecordTxtField(1, 0, 9, "TCN", "x"); },
      [] { return DeleteRecord(2, 0); },
      [&] { return WriteNISTToFile(path.c_str()); },
  };
  for (const auto &call : calls) {
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(LastError(), kNotLoaded);
  }
  EXPECT_EQ(ReadNISTByteArray(), nullptr);
  EXPECT_EQ(ReadRecordTxtField(1, 0, 9, ""), nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
}

class SwitchEncoding : public testing::Test {
 protected:
  void SetUp() override { SetCorvaneErrorReportMode(0); }
  void TearDown() override { SetAnsiNistItlVersion(2000, 0); }
};

}  // namespace

// Read an XML transaction, switch, read or make a traditional one, switch back: nothing of the first
// subject is edited or written; the traditional transaction stays held in its own encoding.
TEST_F(SwitchEncoding, XmlThenTraditionalLeavesNoXmlBehind) {
  const std::function<int32_t()> seconds[] = {[] { return nisttest::Read(SecondTraditional()); },
                                              [] { return CreateNewNISTFile(); }};
  for (const auto &second : seconds) {
    ASSERT_EQ(ReadXml(FirstXml()), 1) << LastError();
    SetAnsiNistItlVersion(2000, 0);
    ExpectNothingHeld();
    ASSERT_EQ(second(), 1) << LastError();
    const std::string traditional = HeldBytes();
    ASSERT_FALSE(traditional.empty());
    SetAnsiNistItlVersion(2000, 1);
    ExpectNothingHeld();
    SetAnsiNistItlVersion(2000, 0);
    EXPECT_EQ(HeldBytes(), traditional);
    EXPECT_EQ(traditional.find(kFirst), std::string::npos);
  }
}

// Read a traditional transaction, switch, read or make an XML one, switch back: the first subject's bytes
// are gone, and the XML transaction is what is written.
TEST_F(SwitchEncoding, TraditionalThenXmlLeavesNoTraditionalBehind) {
  const std::function<int32_t()> seconds[] = {[] { return ReadXml(SecondXml()); }, [] { return CreateNewNISTFile(); }};
  for (const auto &second : seconds) {
    ASSERT_EQ(nisttest::Read(FirstTraditional()), 1) << LastError();
    SetAnsiNistItlVersion(2000, 1);
    ExpectNothingHeld();
    ASSERT_EQ(second(), 1) << LastError();
    const std::string xml = HeldBytes();
    ASSERT_TRUE(xml.starts_with("<?xml")) << xml;
    SetAnsiNistItlVersion(2000, 0);
    ExpectNothingHeld();
    SetAnsiNistItlVersion(2000, 1);
    EXPECT_EQ(HeldBytes(), xml);
    EXPECT_EQ(xml.find(kFirst), std::string::npos);
    const std::string path = testing::TempDir() + "switch-written.xml";
    ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
    EXPECT_EQ(nisttest::ReadFile(path), std::vector<uint8_t>(xml.begin(), xml.end()));
  }
}

// A switch and a switch back, with nothing read or made between: the transaction held answers as before.
TEST_F(SwitchEncoding, SwitchAndBackKeepsTheTransaction) {
  const std::function<int32_t()> reads[] = {[] { return nisttest::Read(FirstTraditional()); },
                                            [] { return ReadXml(FirstXml()); }};
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "traditional" : "XML");
    ASSERT_EQ(reads[mode](), 1) << LastError();
    const std::string held = HeldBytes();
    SetAnsiNistItlVersion(2000, 1 - mode);
    ExpectNothingHeld();
    SetAnsiNistItlVersion(2000, mode);
    EXPECT_EQ(ReadNumberOfRecords(2), 1);
    EXPECT_EQ(LastError(), nisttest::kOk);
    EXPECT_EQ(HeldBytes(), held);
  }
}

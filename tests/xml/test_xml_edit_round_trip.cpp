// XML transactions built through the C interface and read back: what was written is what is read, in the
// byte block and from a file, and writing what was read gives the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "common/image_makers.h"
#include "common/nist_builder.h"
#include "xml/xml_edit_helpers.h"

using namespace xmltest;
using nisttest::LastError;
using nisttest::Text;

namespace {

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Field(int type, int idc, int field, const char *name = "") {
  return Text(ReadRecordTxtField(type, idc, field, name));
}

std::string Payload(int type, int idc) {
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  const uint8_t *data = ReadRecordBinaryField(type, idc);
  return data && size > 0 ? std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(size)) : "";
}

// Reads the bytes back as they were written, then writes them again: the same bytes.
void ExpectStableRewrite(const std::string &bytes) {
  ASSERT_EQ(nisttest::Read(bytes), 1) << LastError();
  const std::string once = HeldBytes();
  ASSERT_EQ(nisttest::Read(once), 1) << LastError();
  EXPECT_EQ(HeldBytes(), once);
}

}  // namespace

// A transaction with fields of Types 1, 2 and 9 by number and by mnemonic and images of Types 4 and 14
// from files and from memory, read back from the byte block and from a file.
TEST_F(XmlEdit, BuiltTransactionReadsBack) {
  ASSERT_TRUE(SkeletonReadsBack()) << LastError();
  ASSERT_EQ(CreateNewNISTFile(), 1);
  const nisttest::ImageBytes jpeg = nisttest::MakeJpeg(40, 30), png = nisttest::MakePng(20, 10);
  const std::string jpegBytes(jpeg.begin(), jpeg.end()), pngBytes(png.begin(), png.end());
  const std::string grey(64 * 48, '\x7f');
  const std::string jpegFile = testing::TempDir() + "xml_rt.jpg", rawFile = testing::TempDir() + "xml_rt.raw";
  WriteFile(jpegFile, jpegBytes);
  WriteFile(rawFile, grey);

  EXPECT_EQ(InsertRecordTxtField(1, 0, 9, "", "TCN-1"), 1);
  EXPECT_EQ(InsertRecordTxtField(1, 0, -1, "ORI", "ORIGIN"), 1);
  EXPECT_EQ(InsertRecordTxtField(2, -1, 4, "", "2024-05-06T07:08:09Z"), 0);
  EXPECT_EQ(InsertRecordTxtField(2, 0, -1, "DOB", "1970-01-02"), 0);
  EXPECT_EQ(InsertRecordBinaryFieldFromFile(4, -1, rawFile.c_str()), 1);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(4, -1, reinterpret_cast<const uint8_t *>(jpegBytes.data()),
                                              static_cast<int32_t>(jpegBytes.size()), "JPEGB", 2, 0, 0), 2);
  EXPECT_EQ(InsertRecordBinaryFieldFromFile(14, -1, jpegFile.c_str()), 3);
  EXPECT_EQ(InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>(pngBytes.data()),
                                              static_cast<int32_t>(pngBytes.size()), "PNG", -1, 0, 0), 4);
  EXPECT_EQ(InsertRecordTxtField(9, 3, 3, "", "0"), 3);  // minutiae of the Type-14 image with IDC 3
  EXPECT_EQ(InsertRecordTxtField(9, 3, -1, "FMT", "S"), 3);

  const std::string written = HeldBytes();
  const std::string path = testing::TempDir() + "xml_rt.xml";
  ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
  EXPECT_EQ(FileBytes(path), written);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "byte block" : "file");
    ASSERT_EQ(pass == 0 ? nisttest::Read(written) : ReadNISTFromFile(path.c_str()), 1) << LastError();
    EXPECT_EQ(HeldBytes(), written);
    EXPECT_EQ(Field(1, 0, 9), "TCN-1");
    EXPECT_EQ(Field(1, 0, 8), "ORIGIN");
    EXPECT_EQ(Field(2, 0, 4), "2024-05-06T07:08:09Z");
    EXPECT_EQ(Field(2, 0, -1, "DOB"), "1970-01-02");
    EXPECT_EQ(Payload(14, 3), jpegBytes);
    EXPECT_EQ(Payload(14, 4), pngBytes);
    if (ReadNumberOfRecords(4) == 2) {
      EXPECT_EQ(Payload(4, 1), grey);
      EXPECT_EQ(Payload(4, 2), jpegBytes);
    } else {
      ADD_FAILURE() << "Type-4 records not read back: " << LastError();
    }
    if (ReadNumberOfRecords(9) == 1) {
      EXPECT_EQ(Field(9, 3, 3), "0");
      EXPECT_EQ(Field(9, 3, 4), "S");
    } else {
      ADD_FAILURE() << "Type-9 record not read back: " << LastError();
    }
  }
  std::remove(path.c_str());
  std::remove(jpegFile.c_str());
  std::remove(rawFile.c_str());
}

TEST_F(XmlEdit, WriteReadWriteGivesTheSameBytes) {
  ASSERT_TRUE(SkeletonReadsBack()) << LastError();
  ASSERT_EQ(InsertRecordTxtField(2, -1, 30, "NAM_NM2", "  lead and trail  "), 0);
  ASSERT_EQ(InsertRecordTxtField(2, 0, 34, "", " \t "), 0);  // white space alone
  ASSERT_EQ(InsertRecordTxtField(2, 0, 39, "", "a\r\nb & <c>"), 0);
  ASSERT_EQ(InsertRecordTxtField(2, 0, 35, "", ""), 0);
  ExpectStableRewrite(HeldBytes());
  for (const char *sample : {"xml/Sample-MPS-INT-ITransaction.xml", "xml/Sample-ERR-INT-ITransaction.xml"}) {
    SCOPED_TRACE(sample);
    ASSERT_TRUE(nisttest::HaveTestData(sample)) << "sample missing";
    ExpectStableRewrite(FileBytes(nisttest::TestData(sample)));
  }
}

// Deleting records of each type keeps the record model in step with the document.
TEST_F(XmlEdit, DeletionReadsBack) {
  ASSERT_TRUE(SkeletonReadsBack()) << LastError();
  const int types[] = {2, 4, 9, 14, 2, 14};
  for (int t : types) ASSERT_GE(InsertRecordTxtField(t, -1, t == 2 ? 4 : 3, "", "1"), 0) << t;
  for (int idc = 0; idc < 6; ++idc) {
    const int t = types[idc];
    const int32_t before = CheckIfRecordTypeExists(t) ? ReadNumberOfRecords(t) : 0;
    EXPECT_EQ(DeleteRecord(t, idc), 1) << t;
    const int32_t after = CheckIfRecordTypeExists(t) ? ReadNumberOfRecords(t) : 0;
    EXPECT_EQ(after, before - 1) << t;
    EXPECT_EQ(ReadRecordTxtField(t, idc, 3, ""), nullptr);
  }
  EXPECT_EQ(CheckIfRecordTypeExists(14), 0);
  EXPECT_EQ(InsertRecordTxtField(2, -1, 4, "", "x"), 0);  // every IDC is free again
}

// Edits that remove or replace large texts of a document read from bytes, which is then made again from its
// own bytes to let the parsed text go, write what the same edits write on the same document made by the
// editor, and so do the edits after them.
TEST_F(XmlEdit, EditsDroppingLargeTextsOfAReadDocumentWriteAsOnAMadeOne) {
  constexpr int kSide = 1200;  // 1.4 MB of pixels, 1.9 MB of base64
  std::string pixels(size_t{kSide} * kSide, '\0');
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7 + i / 997);
  const auto *data = reinterpret_cast<const uint8_t *>(pixels.data());
  const std::string longText(2 << 20, 'L');
  const auto made = [&] {
    if (CreateNewNISTFile() != 1) return false;
    InsertRecordTxtField(1, 0, 5, "", "20260101");  // dated alike, whenever made
    InsertRecordTxtField(1, 0, 14, "", "20260101000000Z");
    for (int i = 0; i < 2; ++i) {
      InsertRecordBinaryFieldFromMemory(14, -1, data, static_cast<int32_t>(pixels.size()), "NONE", 0, kSide, kSide);
      if (LastError() != nisttest::kOk) return false;
    }
    InsertRecordTxtField(2, -1, 4, "", longText.c_str());
    const uint8_t small[4] = {1, 2, 3, 4};
    InsertRecordBinaryFieldFromMemory(13, -1, small, 4, "NONE", 0, 2, 2);
    return LastError() == nisttest::kOk;
  };
  ASSERT_TRUE(made());
  const std::string read = RawHeldBytes();
  const uint8_t grey[4] = {9, 9, 9, 9};
  const struct {
    const char *what;
    std::function<bool()> edit;
  } edits[] = {
      {"a picture's record deleted", [] { return DeleteRecord(14, ReadIDCofRecord(14, 1)) == 1; }},
      {"both deleted",
       [] { return DeleteRecord(14, ReadIDCofRecord(14, 2)) == 1 && DeleteRecord(14, ReadIDCofRecord(14, 1)) == 1; }},
      {"a picture replaced by a small one",
       [&] { return InsertRecordBinaryFieldFromMemory(14, ReadIDCofRecord(14, 2), grey, 4, "NONE", 0, 2, 2) >= 0; }},
      {"a long text replaced",
       [] { return InsertRecordTxtField(2, ReadIDCofRecord(2, 1), 4, "", "SHORT"), LastError() == nisttest::kOk; }},
  };
  for (const auto &e : edits) {
    SCOPED_TRACE(e.what);
    const auto editedTwice = [&] {
      const bool edited = e.edit() && LastError() == nisttest::kOk;
      std::string once = HeldBytes();
      InsertRecordTxtField(13, ReadIDCofRecord(13, 1), 4, "", "LATER");
      return std::pair{edited && LastError() == nisttest::kOk, once + "\n--\n" + HeldBytes()};
    };
    ASSERT_TRUE(made());
    const auto [madeEdited, madeBytes] = editedTwice();
    ASSERT_TRUE(madeEdited);
    ASSERT_EQ(nisttest::Read(read), 1) << LastError();
    const std::string payload = Payload(14, ReadIDCofRecord(14, ReadNumberOfRecords(14)));
    const auto [readEdited, readBytes] = editedTwice();
    ASSERT_TRUE(readEdited);
    EXPECT_TRUE(madeBytes == readBytes);
    if (ReadNumberOfRecords(14) > 0) {
      EXPECT_TRUE(Payload(14, ReadIDCofRecord(14, 1)) == payload);
    }
  }
}

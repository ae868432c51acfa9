// Fixed-header records of Types 3 to 8 through the C interface. Whole records written from memory: appended
// with their content-list entry or replaced in place, the header laid out item by item, an IDC above
// 255 refused. Header items edited through the text-field dispatcher: each item by mnemonic and by number,
// written where it stands without moving a byte, the record's table showing what a read of the new bytes
// shows, refusals changing nothing, edits kept inside short and truncated records.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "traditional/edit_helpers.h"
#include "traditional/fixed_header_records.h"

using namespace nisttest;

namespace {

// One record of each type 3 to 8, IDC = type - 1, after a Type-2 record: HLL 500, VLL 400 throughout.
const std::vector<Record> kRecords = {
    {2, "1", Type2("1", {{30, "DOE"}})},
    {3, "2", FixedRecord(3, Bytes({2, 1, 1, 255, 255, 255, 255, 255, 0, 0x01, 0xF4, 0x01, 0x90, 2}), "DATA3")},
    {4, "3", FixedRecord(4, Bytes({3, 1, 1, 2, 3, 4, 5, 6, 0, 0x01, 0xF4, 0x01, 0x90, 2}), "DATA4")},
    {5, "4", FixedRecord(5, Bytes({4, 1, 1, 255, 255, 255, 255, 255, 0, 0x01, 0xF4, 0x01, 0x90, 0}), "DATA5")},
    {6, "5", FixedRecord(6, Bytes({5, 1, 1, 255, 255, 255, 255, 255, 0, 0x01, 0xF4, 0x01, 0x90, 0}), "DATA6")},
    {7, "6",
     FixedRecord(
         7, Bytes({6, 4, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) + std::string(11, '\0') + Bytes({0x01, 0xF4, 0x01, 0x90, 1}),
         "DATA7")},
    {8, "7", FixedRecord(8, Bytes({7, 1, 0, 0, 0x01, 0xF4, 0x01, 0x90}), "DATA8")},
};

const std::string &Held() {
  static const std::string held = Transaction(kRecords);
  return held;
}

// Where the record of `type` begins in `bytes`.
size_t RecordBegin(const std::string &bytes, int type) {
  for (const WalkedRecord &r : Walk(bytes).records)
    if (r.type == type) return r.begin;
  ADD_FAILURE() << "no Type-" << type << " record";
  return 0;
}

std::string Exported(int type, int idc) { return Text(ReadRecordExportedTxtFields(type, idc)); }

std::string BinaryField(int type, int idc) {
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(ReadSizeOfRecordBinaryField(type, idc)))
           : std::string("<nil>");
}

// What the record shows now equals what a read of the held bytes shows.
void ExpectShownAsRead(int type, int idc) {
  const std::string shown = Exported(type, idc);
  ASSERT_EQ(Read(HeldBytes()), 1);
  EXPECT_EQ(Exported(type, idc), shown);
}

// The refusal names what the call gave: the name with -1, else the number.
std::string InvalidItem(int type, int number, const std::string &name) {
  const std::string given =
      number == -1 ? "record_field_name " + name : "record_field_number " + std::to_string(number);
  return "Error: Type-" + std::to_string(type) + " record supplied " + given + " is invalid";
}

struct Edit {
  int type;
  int number;
  std::string name;
  std::string value;
  int offset;         // of the item, from the record's first byte
  std::string bytes;  // the item's bytes after the edit
  int row;
  std::string shown;  // the row's text after the edit, as a read shows it
};

const std::vector<Edit> kEdits = {
    // Types 3 to 6: every item by mnemonic and by number.
    {3, -1, "IMP", "7", 5, Bytes({7}), 3, "7"},
    {3, 3, "", "8", 5, Bytes({8}), 3, "8"},
    {3, 6, "IMP", "9", 13, Bytes({0, 9}), 6, "9"},  // the number chooses; another field's name chooses nothing
    {3, 3, "HLL", "9", 5, Bytes({9}), 3, "9"},  // the number names the earlier item
    {3, -1, "IMP", "255", 5, Bytes({255}), 3, "255"},
    {3, -1, "IMP", "0", 5, Bytes({0}), 3, "0"},
    {3, -1, "IMP", "007", 5, Bytes({7}), 3, "7"},
    {3, -1, "FGP1", "13", 6, Bytes({13}), 4, "13,255,255,255,255,255"},
    {3, -1, "FGP2", "7", 7, Bytes({7}), 4, "1,7,255,255,255,255"},
    {3, -1, "FGP3", "3", 8, Bytes({3}), 4, "1,255,3,255,255,255"},
    {3, -1, "FGP4", "4", 9, Bytes({4}), 4, "1,255,255,4,255,255"},
    {3, -1, "FGP5", "0", 10, Bytes({0}), 4, "1,255,255,255,0,255"},
    {3, -1, "FGP6", "1", 11, Bytes({1}), 4, "1,255,255,255,255,1"},
    {3, -1, "ISR", "3", 12, Bytes({3}), 5, "3"},
    {3, 5, "", "2", 12, Bytes({2}), 5, "2"},
    {3, -1, "HLL", "65535", 13, Bytes({255, 255}), 6, "65535"},
    {3, 6, "", "640", 13, Bytes({0x02, 0x80}), 6, "640"},
    {3, -1, "VLL", "1234", 15, Bytes({0x04, 0xD2}), 7, "1234"},
    {3, 7, "", "0", 15, Bytes({0, 0}), 7, "0"},
    {3, -1, "GCA", "6", 17, Bytes({6}), 8, "6"},
    {3, 8, "", "1", 17, Bytes({1}), 8, "1"},
    {4, -1, "FGP", "7,255,255,255,255,255", 6, Bytes({7, 255, 255, 255, 255, 255}), 4, "7,255,255,255,255,255"},
    {4, 4, "", "12", 6, Bytes({12, 255, 255, 255, 255, 255}), 4, "12,255,255,255,255,255"},
    {4, -1, "FGP4", "9", 9, Bytes({9}), 4, "1,2,3,9,5,6"},
    {4, -1, "GCA", "2", 17, Bytes({2}), 8, "2"},
    {5, -1, "BCA", "1", 17, Bytes({1}), 8, "1"},
    {5, 8, "", "0", 17, Bytes({0}), 8, "0"},
    {6, -1, "BCA", "1", 17, Bytes({1}), 8, "1"},
    {6, -1, "VLL", "256", 15, Bytes({1, 0}), 7, "256"},
    // Type-7.
    {7, -1, "IMT", "2", 5, Bytes({2}), 3, "2"},
    {7, 3, "", "0", 5, Bytes({0}), 3, "0"},
    {7, -1, "IMD", "3", 6, Bytes({3}), 4, "3"},
    {7, 4, "", "3", 6, Bytes({3}), 4, "3"},
    {7, -1, "PCN", "0123456789", 7, Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 5, "0123456789"},
    {7, 5, "", "9876543210", 7, Bytes({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}), 5, "9876543210"},
    {7, -1, "PCN", "12", 7, Bytes({1, 2, 0, 0, 0, 0, 0, 0, 0, 0}), 5, "1200000000"},
    {7, -1, "PCN", "", 7, std::string(10, '\0'), 5, "0000000000"},
    {7, -1, "IMR", "00000000001", 17, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 6, "00000000001"},
    {7, 6, "", "5", 17, Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 6, "50000000000"},
    {7, -1, "HLL", "640", 28, Bytes({0x02, 0x80}), 7, "640"},
    {7, 7, "", "1", 28, Bytes({0, 1}), 7, "1"},
    {7, -1, "VLL", "480", 30, Bytes({0x01, 0xE0}), 8, "480"},
    {7, 8, "", "2", 30, Bytes({0, 2}), 8, "2"},
    {7, -1, "GCA", "5", 32, Bytes({5}), 9, "5"},
    {7, 9, "", "4", 32, Bytes({4}), 9, "4"},
    // Type-8.
    {8, -1, "SIG", "1", 5, Bytes({1}), 3, "1"},
    {8, 3, "", "0", 5, Bytes({0}), 3, "0"},
    {8, -1, "SRT", "1", 6, Bytes({1}), 4, "1"},
    {8, 4, "", "0", 6, Bytes({0}), 4, "0"},
    {8, -1, "ISR", "0", 7, Bytes({0}), 5, "0"},
    {8, 5, "", "1", 7, Bytes({1}), 5, "1"},
    {8, -1, "HLL", "4464", 8, Bytes({0x11, 0x70}), 6, "4464"},
    {8, 6, "", "3", 8, Bytes({0, 3}), 6, "3"},
    {8, -1, "VLL", "65535", 10, Bytes({255, 255}), 7, "65535"},
    {8, 7, "", "4", 10, Bytes({0, 4}), 7, "4"},
};

class FixedHeaderEditor : public EditTest {};

TEST_F(FixedHeaderEditor, EveryItemByMnemonicAndByNumberIsWrittenWhereItStands) {
  for (const Edit &c : kEdits) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.number) + " '" + c.name + "' '" + c.value + "'");
    ASSERT_TRUE(Load(Held()));
    const int idc = c.type - 1;
    const std::string data = BinaryField(c.type, idc);
    ASSERT_EQ(Insert(c.type, idc, c.number, c.name, c.value), 1);
    EXPECT_EQ(LastError(), kOk);
    // The same bytes but the item's, the same length.
    std::string expected = Held();
    expected.replace(RecordBegin(Held(), c.type) + static_cast<size_t>(c.offset), c.bytes.size(), c.bytes);
    EXPECT_EQ(HeldBytes(), expected);
    EXPECT_EQ(ReadSizeOfNISTByteArray(), static_cast<int32_t>(Held().size()));
    EXPECT_EQ(FieldText(c.type, idc, c.row), c.shown);
    EXPECT_EQ(BinaryField(c.type, idc), data);
    ExpectShownAsRead(c.type, idc);
    EXPECT_EQ(FieldText(c.type, idc, c.row), c.shown);
  }
}

TEST_F(FixedHeaderEditor, EditsAddUp) {
  ASSERT_TRUE(Load(Held()));
  ASSERT_EQ(Insert(3, 2, -1, "FGP2", "7"), 1);
  ASSERT_EQ(Insert(3, 2, -1, "FGP6", "8"), 1);
  ASSERT_EQ(Insert(3, 2, 3, "", "9"), 1);
  EXPECT_EQ(FieldText(3, 2, 4), "1,7,255,255,255,8");
  EXPECT_EQ(FieldText(3, 2, 3), "9");
  // The whole FGP sets all six positions.
  ASSERT_EQ(Insert(3, 2, 4, "", "1,2,3"), 1);
  EXPECT_EQ(FieldText(3, 2, 4), "1,2,3,255,255,255");
  ExpectShownAsRead(3, 2);
  // Other records keep their bytes and texts.
  const size_t t4 = RecordBegin(Held(), 4);
  EXPECT_EQ(HeldBytes().substr(t4), Held().substr(t4));
  EXPECT_EQ(FieldText(4, 3, 4), "1,2,3,4,5,6");
}

TEST_F(FixedHeaderEditor, NoMatchingItemIsRefusedAndChangesNothing) {
  struct Refusal {
    int type;
    int number;
    std::string name;
  };
  const std::vector<Refusal> refusals = {
      {3, -1, "imp"},  {3, -1, ""},     {3, 1, ""},     {3, 2, ""},     {3, 9, ""},     {3, -1, "IDC"},
      {3, -1, "LEN"},  {3, -1, "FGP7"}, {3, -1, "BCA"}, {3, 0, "FGP "}, {5, -1, "GCA"}, {6, -1, "GCA"},
      {4, -1, "SRT"},  {7, -1, "FGP"},  {7, -1, "ISR"}, {7, 2, ""},     {7, 10, ""},    {8, -1, "GCA"},
      {8, -1, "FGP1"}, {8, 8, ""},      {8, 2, "idc"},  {8, -1, "IMP"},
  };
  for (const Refusal &c : refusals) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.number) + " '" + c.name + "'");
    ASSERT_TRUE(Load(Held()));
    const std::string before = Exported(c.type, c.type - 1);
    const Reported r = Report([&] { return Insert(c.type, c.type - 1, c.number, c.name, "1"); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, InvalidItem(c.type, c.number, c.name));
    EXPECT_EQ(r.stderrText, InvalidItem(c.type, c.number, c.name) + "\n");
    EXPECT_EQ(HeldBytes(), Held());
    EXPECT_EQ(Exported(c.type, c.type - 1), before);
  }
}

// A value that is no decimal number, or one the item's bytes cannot hold, is refused: nothing wraps and
// nothing falls back to a default.
TEST_F(FixedHeaderEditor, ValuesTheItemCannotHoldAreRefused) {
  struct Refusal {
    int type;
    std::string name;
    std::string value;
    std::string takes;  // what the message says the item takes ("": a compression, refused as the image call does)
  };
  const std::string byte = "a decimal number from 0 to 255", word = "a decimal number from 0 to 65535";
  const std::vector<Refusal> refusals = {
      {3, "IMP", "300", byte},       {3, "IMP", "256", byte},         {3, "IMP", "-1", byte},
      {3, "IMP", "x", byte},         {3, "IMP", "", byte},            {3, "IMP", "+5", byte},
      {3, "IMP", " 5", byte},        {4, "ISR", "A\x1D" "B", byte},   {4, "FGP6", "257", byte},
      {4, "HLL", "65536", word},     {4, "HLL", "70000", word},       {5, "VLL", "-1", word},
      {6, "BCA", "99999999999", ""}, {7, "GCA", "", ""},              {7, "IMD", "1.5", byte},
      {7, "PCN", "A", "at most 10 decimal digits"},  {7, "PCN", "12345678901", "at most 10 decimal digits"},
      {7, "IMR", "123456789012", "at most 11 decimal digits"},        {7, "IMR", "-1", "at most 11 decimal digits"},
      {8, "SRT", "2x", ""},          {8, "VLL", "4294967296", word},
      {4, "FGP", "A\x1D" "B", "one to six decimal numbers from 0 to 255 separated by commas"},
  };
  for (const Refusal &c : refusals) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.name + " '" + c.value + "'");
    ASSERT_TRUE(Load(Held()));
    const std::string before = Exported(c.type, c.type - 1);
    const std::string n = std::to_string(c.type);
    const std::string message =
        c.takes.empty() ? "Error: grayscale compression algorithm is unknown"
                        : "Error: Type-" + n + " record header item " + c.name + " takes " + c.takes +
                              ".\nUnable to Insert Type" + n + " Record";
    const Reported r = Report([&] { return Insert(c.type, c.type - 1, -1, c.name, c.value); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, message);
    EXPECT_EQ(r.stderrText, message + "\n");
    EXPECT_EQ(HeldBytes(), Held());
    EXPECT_EQ(Exported(c.type, c.type - 1), before);
  }
}

// The whole FGP takes the form a read shows: one to six positions from 0 to 255 joined by commas, those not
// given 255. Each value either reads back from the written file as given or is refused with nothing changed.
TEST_F(FixedHeaderEditor, TheFingerPositionsAreWrittenAsGivenOrRefused) {
  const std::vector<std::pair<std::string, std::string>> written = {
      {"7,255,255,255,255,255", "7,255,255,255,255,255"},
      {"1,2,3,4,5,6", "1,2,3,4,5,6"},
      {"0,0,0,0,0,0", "0,0,0,0,0,0"},
      {"7", "7,255,255,255,255,255"},
      {"1", "1,255,255,255,255,255"},
      {"01", "1,255,255,255,255,255"},
      {"0", "0,255,255,255,255,255"},
      {"255", "255,255,255,255,255,255"},
      {"2,7", "2,7,255,255,255,255"},
      {"3,8,13", "3,8,13,255,255,255"},
      {"4,9,14,19", "4,9,14,19,255,255"},
      {"5,10,15,20,40", "5,10,15,20,40,255"},
      // As the XML encoding reads it: blanks after the commas.
      {"1, 2", "1,2,255,255,255,255"},
      {"2, 3, 255, 255, 255, 255", "2,3,255,255,255,255"},
  };
  const std::vector<std::string> refused = {
      "",    "256", "1,256",   "-1",   "x",   "1,x",         " 1",     "1 ,2",          "1,,2",
      "1,2,", ",1", ",",       "1.5", "+1",  "1\x1F" "2", "1;2",    "1,2,3,4,5,6,7", "99999999999",
      "1, ", "1,\t2", "1, 2, 3, 4, 5, 6, 7",
  };
  const std::string message = "takes one to six decimal numbers from 0 to 255 separated by commas.";
  TempDir dir;
  const std::string path = dir / "fgp.an2";
  for (int type = 3; type <= 6; ++type) {
    const int idc = type - 1;
    const size_t at = RecordBegin(Held(), type) + 6;
    for (const auto &[value, shown] : written) {
      SCOPED_TRACE(std::to_string(type) + " '" + value + "'");
      ASSERT_TRUE(Load(Held()));
      ASSERT_EQ(Insert(type, idc, type % 2 ? 4 : -1, type % 2 ? "" : "FGP", value), 1);
      EXPECT_EQ(LastError(), kOk);
      ASSERT_EQ(WriteNISTToFile(path.c_str()), 1);
      const std::string bytes = FileText(path);
      EXPECT_EQ(bytes.size(), Held().size());
      EXPECT_EQ(bytes.substr(0, at), Held().substr(0, at));
      EXPECT_EQ(bytes.substr(at + 6), Held().substr(at + 6));
      ASSERT_TRUE(Load(bytes));
      EXPECT_EQ(FieldText(type, idc, 4), shown);
      EXPECT_EQ(FieldText(type, idc, -1, "FGP1"), shown.substr(0, shown.find(',')));
    }
    for (const std::string &value : refused) {
      SCOPED_TRACE(std::to_string(type) + " '" + value + "'");
      ASSERT_TRUE(Load(Held()));
      const std::string before = Exported(type, idc);
      EXPECT_EQ(Insert(type, idc, 4, "", value), 0);
      EXPECT_NE(LastError().find("record header item FGP " + message), std::string::npos) << LastError();
      EXPECT_EQ(HeldBytes(), Held());
      EXPECT_EQ(Exported(type, idc), before);
    }
  }
}

TEST_F(FixedHeaderEditor, AnUnknownIdcIsRefused) {
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(Load(Held()));
    const std::string n = std::to_string(type);
    const std::string message = "Error: Type-" + n +
                                " record with supplied IDC (Image Designation Character) = 99 was not found in NIST "
                                "file.\nUnable to Read Type-" +
                                n + " Record";
    const Reported r = Report([&] { return Insert(type, 99, 5, "", "1"); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, message);
    EXPECT_EQ(r.stderrText, message + "\n");
    EXPECT_EQ(HeldBytes(), Held());
  }
  // A type the transaction lacks is refused by the dispatcher.
  ASSERT_TRUE(Load(Transaction({kRecords[0], kRecords[1]})));
  EXPECT_EQ(Insert(4, 3, 3, "", "1"), 0);
  EXPECT_EQ(LastError(), TypeNotFound(4));
}

TEST_F(FixedHeaderEditor, TheFirstRecordWithTheIdcIsEdited) {
  const std::string first = FixedRecord(4, Bytes({3, 1}), "FIRST");
  const std::string second = FixedRecord(4, Bytes({3, 2}), "SECOND");
  const std::string held = Transaction({{4, "3", first}, {4, "3", second}});
  ASSERT_TRUE(Load(held));
  ASSERT_EQ(ReadNumberOfRecords(4), 2);
  ASSERT_EQ(Insert(4, 3, -1, "IMP", "5"), 1);
  std::string expected = held;
  expected[Walk(held).records[1].begin + 5] = 5;
  EXPECT_EQ(HeldBytes(), expected);
  EXPECT_EQ(FieldText(4, 3, 3), "5");
}

// A record the bytes end in was not read whole: its header items take no edit (the read's reason is given, the
// bytes kept), while the record read whole before it still does.
TEST_F(FixedHeaderEditor, ATruncatedRecordTakesNoEdit) {
  // The last record says 1000 bytes; the transaction ends 3 bytes after its header.
  const std::string held = Transaction({kRecords[0], {7, "2", FixedRecord(7, Bytes({2, 1, 1}), "ABC", 1000)}});
  const std::string reason =
      "Error: Type-7 record with IDC = 2 runs past the end of the NIST file: its length is 1000 bytes, 36 of them "
      "are present.";
  ASSERT_TRUE(Load(held));
  EXPECT_EQ(LastError(), reason);
  ASSERT_EQ(BinaryField(7, 2), "ABC");
  for (const std::string name : {"IMT", "IMR", "GCA"}) {
    SCOPED_TRACE(name);
    const Reported r = Report([&] { return Insert(7, 2, -1, name, name == "IMR" ? "12345678901" : "3"); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, reason);
    EXPECT_EQ(r.stderrText, reason + "\n");
    EXPECT_EQ(HeldBytes(), held);
  }
  EXPECT_EQ(Insert(2, 1, 30, "", "ROE"), 1) << LastError();
  EXPECT_EQ(FieldText(2, 1, 30), "ROE");
  EXPECT_EQ(BinaryField(7, 2), "ABC");
}

TEST_F(FixedHeaderEditor, ARecordTooShortForItsHeaderTakesNoEdit) {
  // A Type-4 record of 10 bytes at the end of the transaction: the reader shows its defaults (IDC "-1", which is
  // no IDC number: the record is reached by 1) and stops in it. No item takes an edit, those within its 10 bytes
  // neither: a read would not show them.
  const std::string held = Transaction({kRecords[0], {4, "2", BigEndian(10, 4) + Bytes({2, 1, 2, 3, 4, 5})}});
  const std::string reason =
      "Error: Type-4 record with IDC = 2 has a length of 10 bytes, which cannot hold its header of 18 bytes.";
  ASSERT_TRUE(Load(held));
  EXPECT_EQ(LastError(), reason);
  ASSERT_EQ(ReadIDCofRecord(4, 1), 1);
  const std::string shown = Exported(4, 1);
  for (const std::string name : {"IMP", "FGP", "FGP4", "FGP5", "ISR", "HLL", "VLL", "GCA"}) {
    SCOPED_TRACE(name);
    const Reported r = Report([&] { return Insert(4, 1, -1, name, "9"); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, reason);
    EXPECT_EQ(r.stderrText, reason + "\n");
    EXPECT_EQ(HeldBytes(), held);
  }
  EXPECT_EQ(Exported(4, 1), shown);
  EXPECT_EQ(FieldText(4, 1, 3), "0");
  EXPECT_EQ(FieldText(4, -1, 3), "<nil>");

  // A header-only Type-8 record (12 bytes): read with its IDC, and every item lies within it.
  const std::string signature = Transaction({kRecords[0], {8, "2", FixedRecord(8, Bytes({2}), "")}});
  ASSERT_TRUE(Load(signature));
  ASSERT_EQ(ReadIDCofRecord(8, 1), 2);
  ASSERT_EQ(Insert(8, 2, -1, "VLL", "258"), 1);
  std::string patched = signature;
  patched.replace(RecordBegin(signature, 8) + 10, 2, Bytes({1, 2}));
  EXPECT_EQ(HeldBytes(), patched);
  ExpectShownAsRead(8, 2);
}

TEST_F(FixedHeaderEditor, TheEditedBytesAreWhatIsWrittenOut) {
  ASSERT_TRUE(Load(Held()));
  ASSERT_EQ(Insert(8, 7, -1, "SRT", "1"), 1);
  ASSERT_EQ(Insert(5, 4, -1, "HLL", "800"), 1);
  TempDir dir;
  const std::string path = dir / "edited.an2";
  ASSERT_EQ(WriteNISTToFile(path.c_str()), 1);
  EXPECT_EQ(FileText(path), HeldBytes());
  ASSERT_TRUE(Load(FileText(path)));
  EXPECT_EQ(FieldText(8, 7, 4), "1");
  EXPECT_EQ(FieldText(5, 4, 6), "800");
}

// Image records written through the C interface (code 0, NONE: the width and height pass unprobed).
int32_t WriteImage(int type, int idc, const std::string &data, int width, int height) {
  return InsertRecordBinaryFieldFromMemory(type, idc, reinterpret_cast<const uint8_t *>(data.data()),
                                           static_cast<int32_t>(data.size()), nullptr, 0, width, height);
}

class FixedHeaderRecord : public EditTest {};

TEST_F(FixedHeaderRecord, EveryTypeIsAppendedWithItsContentListEntry) {
  const std::string data(1000, 'I');
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(Load(Held()));
    ASSERT_EQ(WriteImage(type, -1, data, 500, 400), 8);
    EXPECT_EQ(LastError(), kOk);
    std::vector<Record> records = kRecords;
    records.push_back({type, "8", WrittenRecord(type, 8, data, 0, 500, 400)});
    EXPECT_EQ(HeldBytes(), Transaction(records));
    const Walked w = Walk(HeldBytes());
    EXPECT_TRUE(w.problems.empty()) << w.problems.front();
    EXPECT_EQ(ReadNumberOfRecords(type), 2);
    EXPECT_EQ(ReadIDCofRecord(type, 2), 8);
    EXPECT_EQ(BinaryField(type, 8), data);
    EXPECT_EQ(BinaryField(type, type - 1), "DATA" + std::to_string(type));
    EXPECT_EQ(FieldText(type, 8, 1), std::to_string(FixedHeaderSize(type) + data.size()));
    EXPECT_EQ(FieldText(type, 8, 2), "8");
  }
}

// New data for a listed record replaces the data, the line lengths and the compression code (SRT in Type-8);
// the IDC byte and every other header item stay, and the record keeps its place, in a fresh read too.
TEST_F(FixedHeaderRecord, AListedRecordKeepsItsPlaceAndTheHeaderItemsTheCallDoesNotGive) {
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(Load(Held()));
    // IDC and the items the call does not give: IMP, FGP, ISR; IMT, IMD, PCN, IMR; SIG, ISR.
    const std::vector<int> kept = type == 7 ? std::vector<int>{2, 3, 4, 5, 6}
                                  : type == 8 ? std::vector<int>{2, 3, 5}
                                              : std::vector<int>{2, 3, 4, 5};
    std::vector<std::string> before;
    for (int field : kept) before.push_back(FieldText(type, type - 1, field));
    ASSERT_EQ(WriteImage(type, type - 1, "REPLACED", 64, 32), type - 1);
    EXPECT_EQ(LastError(), kOk);
    std::vector<Record> records = kRecords;
    std::string &record = records[static_cast<size_t>(type - 2)].bytes;
    record = ReplacedRecord(type, record, "REPLACED", 0, 64, 32);
    EXPECT_EQ(HeldBytes(), Transaction(records));
    ASSERT_EQ(Read(HeldBytes()), 1);
    EXPECT_EQ(ReadNumberOfRecords(type), 1);
    EXPECT_EQ(BinaryField(type, type - 1), "REPLACED");
    for (size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(FieldText(type, type - 1, kept[i]), before[i]) << "field " << kept[i];
    // The records after it moved with it.
    for (int other = type + 1; other <= 8; ++other)
      EXPECT_EQ(BinaryField(other, other - 1), "DATA" + std::to_string(other));
  }
  // The Type-4 record's IMP 1, finger positions 1 to 6 and ISR 0 read as before.
  ASSERT_TRUE(Load(Held()));
  ASSERT_EQ(WriteImage(4, 3, "N", 1, 1), 3);
  EXPECT_EQ(FieldText(4, 3, 3), "1");
  EXPECT_EQ(FieldText(4, 3, 4), "1,2,3,4,5,6");
  EXPECT_EQ(FieldText(4, 3, 5), "0");
}

// Nil or empty data for a listed record is refused with the bytes unchanged: a record is removed by DeleteRecord.
TEST_F(FixedHeaderRecord, NoDataForAListedRecordIsRefused) {
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(Load(Held()));
    for (const uint8_t *data : {static_cast<const uint8_t *>(nullptr), reinterpret_cast<const uint8_t *>("x")}) {
      EXPECT_EQ(InsertRecordBinaryFieldFromMemory(type, type - 1, data, 0, "NONE", 0, 1, 1), 0);
      EXPECT_NE(LastError().find("Unable to Insert Type" + std::to_string(type) + " Record"), std::string::npos)
          << LastError();
      EXPECT_EQ(HeldBytes(), Held());
    }
  }
}

// Type-8 stores the code it is given in SRT: 0 raw, 1 Group 4, so a compressed signature reads as one.
TEST_F(FixedHeaderRecord, TheSignatureRepresentationIsTheCodeGiven) {
  for (int code : {0, 1}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(Load(Transaction({kRecords[0]})));
    ASSERT_EQ(InsertRecordBinaryFieldFromMemory(8, -1, reinterpret_cast<const uint8_t *>("SIG"), 3, nullptr, code, 8, 3), 2);
    EXPECT_EQ(HeldBytes(), Transaction({kRecords[0], {8, "2", WrittenRecord(8, 2, "SIG", code, 8, 3)}}));
    EXPECT_EQ(HeldBytes()[Walk(HeldBytes()).records.back().begin + 6], static_cast<char>(code));
    // New data for it takes the new code.
    ASSERT_EQ(InsertRecordBinaryFieldFromMemory(8, 2, reinterpret_cast<const uint8_t *>("S2"), 2, nullptr, 1 - code, 8, 2), 2);
    ASSERT_EQ(Read(HeldBytes()), 1);
    EXPECT_EQ(FieldText(8, 2, 4), std::to_string(1 - code));
  }
}

TEST_F(FixedHeaderRecord, AnIdcAbove255IsRefusedWithTheBytesUnchanged) {
  const std::string held = Transaction({{2, "255", Type2("255")}});
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(Load(held));
    const Reported r = Report([&] { return WriteImage(type, -1, "DATA", 1, 1); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.lastError, IdcTooLarge(type, 256));
    EXPECT_EQ(r.stderrText, IdcTooLarge(type, 256) + "\n");
    EXPECT_EQ(HeldBytes(), held);
    EXPECT_EQ(CheckIfRecordTypeExists(type), 0);
  }
}

TEST_F(FixedHeaderRecord, AListedRecordMissingFromItsListGivesMinusOne) {
  // Listed as Type-6 IDC 1, while the record's own IDC byte says 2.
  const std::string held = Transaction({kRecords[0], {6, "1", FixedRecord(6, Bytes({2, 1}), "IMG")}});
  ASSERT_TRUE(Load(held));
  EXPECT_EQ(WriteImage(6, 1, "NEW", 1, 1), -1);
  EXPECT_EQ(LastError(), RecordNotFound(6, 1));
  EXPECT_EQ(HeldBytes(), held);
}

TEST_F(FixedHeaderRecord, AWrittenRecordTakesHeaderEditsAndReadsBackAsShown) {
  ASSERT_TRUE(Load(Transaction({kRecords[0]})));
  ASSERT_EQ(WriteImage(8, -1, "SIGNATURE", 300, 100), 2);
  ASSERT_EQ(Insert(8, 2, -1, "SRT", "1"), 1);
  ASSERT_EQ(Insert(8, 2, 3, "", "1"), 1);
  EXPECT_EQ(FieldText(8, 2, 4), "1");
  std::string expected = WrittenRecord(8, 2, "SIGNATURE", 0, 300, 100);
  expected[5] = 1;
  expected[6] = 1;
  EXPECT_EQ(HeldBytes(), Transaction({kRecords[0], {8, "2", expected}}));
  ExpectShownAsRead(8, 2);
  ASSERT_EQ(WriteImage(7, -1, "USER", 1, 2), 3);
  ASSERT_EQ(Insert(7, 3, -1, "PCN", "1234"), 1);
  EXPECT_EQ(FieldText(7, 3, 5), "1234000000");
  ExpectShownAsRead(7, 3);
  EXPECT_EQ(BinaryField(7, 3), "USER");
  EXPECT_EQ(BinaryField(8, 2), "SIGNATURE");
}

}  // namespace

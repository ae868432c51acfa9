// Content-list items the read cannot take as a record type and an IDC (a US too many, an empty IDC): the read
// names the item and stops there. No new record, no deletion and no rewrite of the list is taken, bytes
// unchanged; the records listed before the item keep their edits. Oracles: transactions built byte by byte in
// the test, the independent byte walk, and a fresh read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"
#include "traditional/fixed_header_records.h"

using namespace nisttest;

namespace {

std::string Item(int type, const std::string &idc) { return std::to_string(type) + US + idc; }

// A transaction whose content list is `items` after the Type-1 item (counting them), then `records`' bytes.
std::string WithList(const std::vector<std::string> &items, const std::vector<Record> &records) {
  std::string cnt = Item(1, std::to_string(items.size()));
  for (const std::string &item : items) cnt += RS + item;
  std::string out = TaggedRecord(1, {{2, "0502"}, {3, cnt}});
  for (const Record &r : records) out += r.bytes;
  return out;
}

class ContentListItems : public EditTest {};

// Before, a last item ending in a US or with an empty IDC read "OK. No error" and no record of it; the next new
// record or deletion rewrote the item as "01 US 1", the record's bytes left unlisted. An item with a US too many
// in the middle of the list was read as a record of another type, and the read blamed the record after it.
TEST_F(ContentListItems, AnItemThatIsNoTypeAndIdcStopsTheRead) {
  const std::string fixedBefore = FixedRecord(4, Bytes({1, 1}), "PIXELS");
  const std::vector<Record> before = {{2, "0", Type2("0", {{30, "FIRST"}})}, {4, "1", fixedBefore}};
  const std::string image = TaggedRecordWithData(14, {{2, "1"}, {6, "3"}, {7, "1"}, {11, "NONE"}}, "ABC");
  const Record after{2, "2", Type2("2", {{30, "AFTER"}})};
  struct Case {
    const char *name;
    std::string item;  // the fourth item, naming the Type-14 record
    bool middle;       // another item and its record follow it
    std::string fault;
  };
  const Case cases[] = {
      {"a US ending the last item", Item(14, "1") + US, false, "it has more than one US."},
      {"an empty IDC in the last item", Item(14, ""), false, "it has no IDC."},
      {"a US too many in a middle item", Item(14, "1") + US + "1", true, "it has more than one US."},
      // Before, read as Type 14 and written back as "14" by the next rewrite of the list.
      {"a type with a sign", std::string("-14") + US + "1", false, "its record type is not written in decimal digits alone."},
      {"a type with a letter", std::string("A14") + US + "1", true, "its record type is not written in decimal digits alone."},
      {"a type with a blank", std::string("1 4") + US + "1", false, "its record type is not written in decimal digits alone."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> items = {Item(2, "0"), Item(4, "1"), c.item};
    std::vector<Record> records = before;
    records.push_back({14, "1", image});
    if (c.middle) {
      items.push_back(Item(2, "2"));
      records.push_back(after);
    }
    const std::string bytes = WithList(items, records);
    // The walk takes no such item either.
    const Walked w = Walk(bytes);
    ASSERT_EQ(w.problems.size(), 1u);
    EXPECT_NE(w.problems[0].find("is malformed"), std::string::npos) << w.problems[0];
    const std::string reason =
        "Error: item 4 of the Type-1 record File content (CNT) field is no record type and IDC: " + c.fault;
    int32_t result = 0;
    EXPECT_EQ(ReadMessages(bytes, &result), reason + "\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(LastError(), reason);
    EXPECT_EQ(FieldText(2, 0, 30), "FIRST");
    EXPECT_EQ(ReadNumberOfRecords(2), 1);
    EXPECT_EQ(CheckIfRecordTypeExists(14), 0);

    const std::vector<std::pair<const char *, std::function<int32_t()>>> refused = {
        {"new text record", [] { return Insert(2, -1, 30, "", "NEW"); }},
        {"new image record", [] { return RawRecordFromMemory(14, -1, "NEWIMAGE"); }},
        {"new image data for the item's record", [] { return RawRecordFromMemory(14, 1, "NEWIMAGE"); }},
        {"deletion of a record before it", [] { return DeleteRecord(2, 0); }},
        {"deletion of the image record before it", [] { return DeleteRecord(4, 1); }},
    };
    for (const auto &[name, call] : refused) {
      SCOPED_TRACE(name);
      ASSERT_EQ(Read(bytes), 1);
      ExpectRefused(call, reason + kNotReadToItsEnd);
    }
    // The record read just before the item keeps its length, which nothing after it confirms.
    ASSERT_EQ(Read(bytes), 1);
    ExpectRefused([] { return RawRecordFromMemory(4, 1, "NEWPIXELDATA"); },
                  reason + "\nThe Type-4 record with IDC = 1 before it, whose length may be wrong, takes no edit that "
                           "changes its length.");

    // The records before it take edits: exactly the bytes of the transaction built with the edit, the item and
    // every byte after it kept; a fresh read stops at the item again and reads the edit back.
    struct Taken {
      const char *name;
      std::function<int32_t()> call;
      int32_t result;
      size_t record;  // in `records`
      std::string bytes;
    };
    const Taken taken[] = {
        {"field edit", [] { return Insert(2, 0, 30, "", "EDITED"); }, 0, 0, Type2("0", {{30, "EDITED"}})},
        {"field added", [] { return Insert(2, 0, 31, "", "ADDED"); }, 0, 0,
         Type2("0", {{30, "FIRST"}, {31, "ADDED"}})},
        {"header item", [] { return Insert(4, 1, -1, "IMP", "3"); }, 1, 1, FixedRecord(4, Bytes({1, 3}), "PIXELS")},
    };
    for (const Taken &t : taken) {
      SCOPED_TRACE(t.name);
      ASSERT_EQ(Read(bytes), 1);
      EXPECT_EQ(t.call(), t.result);
      EXPECT_EQ(LastError(), kOk);
      std::vector<Record> edited = records;
      edited[t.record].bytes = t.bytes;
      const std::string held = HeldBytes();
      EXPECT_TRUE(held == WithList(items, edited)) << "not the transaction built with the edit";
      EXPECT_EQ(Walk(held).records.size(), 3u);  // the Type-1 record and the two before the item, by their lengths
      ASSERT_EQ(Read(held), 1);
      EXPECT_EQ(LastError(), reason);
    }
  }
}

// A read that stops (at an item that is no type and IDC, or at a listed record the bytes lack) still ends as a
// whole read does: the records read before the stop keep their objects through a text edit of another type, so
// the picture handle a host holds stays the one it was given. Before, such a read left every type marked changed
// and the next text edit made every record object again, freeing the handle.
TEST_F(ContentListItems, AReadThatStopsKeepsThePictureHandlesThroughATextEdit) {
  const std::string image = TaggedRecordWithData(14, {{2, "1"}, {6, "3"}, {7, "1"}, {11, "NONE"}, {12, "8"}}, "ABC");
  const std::vector<Record> records = {{2, "0", Type2("0", {{30, "FIRST"}})}, {14, "1", image}};
  const std::pair<const char *, std::vector<std::string>> stops[] = {
      {"an item that is no type and IDC", {Item(2, "0"), Item(14, "1"), Item(2, "")}},
      {"a listed record the bytes lack", {Item(2, "0"), Item(14, "1"), Item(2, "5")}},
  };
  for (const auto &[name, items] : stops) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Load(WithList(items, records)));
    ASSERT_NE(LastError(), kOk);  // the read named where it stopped
    void *const handle = CreateHBITMAPfromRecordBinaryField(14, 1);
    ASSERT_NE(handle, nullptr) << LastError();
    EXPECT_EQ(Insert(2, 0, 30, "", "EDITED"), 0);
    EXPECT_EQ(LastError(), kOk);
    EXPECT_EQ(FieldText(2, 0, 30), "EDITED");
    EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(14, 1), handle) << LastError();
  }
}

}  // namespace

// An independent walk of a traditional transaction's bytes, for checking what the editor wrote: records are
// found by their own length fields in the order the content list gives, fields by their separators. The walk
// reports every inconsistency it meets instead of trusting the library's reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/nist_builder.h"
#include "corvane.h"

namespace nisttest {

struct WalkedField {
  int number = 0;
  std::string tag;    // as written, "2.030:" or "1.05:"
  std::string value;  // without its separator
  char separator = 0;
};

struct WalkedRecord {
  int type = 0;
  size_t begin = 0, end = 0;  // [begin, end) in the transaction
  size_t lenEnd = 0;          // offset of the separator after the length value (tagged records)
  int64_t len = 0;            // the length field as a number
  std::string lenText;
  std::vector<WalkedField> fields;  // tagged records, field 1 included
  std::string idc;                  // n.002 of a tagged record, the IDC byte of a fixed-header one

  const WalkedField *Field(int number) const {
    for (const WalkedField &f : fields)
      if (f.number == number) return &f;
    return nullptr;
  }
};

struct Walked {
  std::vector<WalkedRecord> records;  // Type-1 first, then the content list's records
  std::vector<std::pair<int, std::string>> contents;  // the content list after its Type-1 entry
  std::vector<std::string> problems;                   // empty for a consistent transaction
};

inline bool IsFixedType(int type) { return type >= 3 && type <= 8; }

inline bool AllDigits(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

inline std::vector<std::string> Split(const std::string &s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

namespace detail {

// A tagged record at `at`: "T.001:LEN" GS, then fields up to the FS that is the record's last byte.
inline std::optional<WalkedRecord> WalkTagged(const std::string &b, size_t at, int type, Walked &w,
                                              bool anyFieldOrder) {
  auto fail = [&](const std::string &why) {
    w.problems.push_back("Type-" + std::to_string(type) + " record at " + std::to_string(at) + ": " + why);
    return std::nullopt;
  };
  WalkedRecord r;
  r.type = type;
  r.begin = at;
  const std::string prefix = std::to_string(type) + ".";
  if (b.compare(at, prefix.size(), prefix) != 0) return fail("does not begin with " + prefix);
  const size_t colon = b.find(':', at);
  const size_t gs = b.find(static_cast<char>(GS), at);
  if (colon == std::string::npos || gs == std::string::npos || gs < colon) return fail("no length field");
  const std::string number = b.substr(at + prefix.size(), colon - at - prefix.size());
  if (!AllDigits(number) || std::atoi(number.c_str()) != 1) return fail("first field is not field 1");
  r.lenText = b.substr(colon + 1, gs - colon - 1);
  if (!AllDigits(r.lenText) || r.lenText.size() > 12) return fail("length '" + r.lenText + "' is no number");
  r.len = std::stoll(r.lenText);
  r.lenEnd = gs;
  if (r.len < 1 || at + static_cast<size_t>(r.len) > b.size())
    return fail("length " + r.lenText + " runs past the transaction's " + std::to_string(b.size()) + " bytes");
  r.end = at + static_cast<size_t>(r.len);
  if (b[r.end - 1] != FS) return fail("length " + r.lenText + " does not end on an FS");
  size_t pos = at;
  while (pos < r.end) {
    WalkedField f;
    const size_t c = b.find(':', pos);
    if (c == std::string::npos || c >= r.end) return fail("field without a tag at " + std::to_string(pos));
    f.tag = b.substr(pos, c + 1 - pos);
    const std::string num = b.substr(pos + prefix.size(), c - pos - prefix.size());
    if (b.compare(pos, prefix.size(), prefix) != 0 || !AllDigits(num)) return fail("bad tag '" + f.tag + "'");
    f.number = std::atoi(num.c_str());
    size_t sep = c + 1;
    if (f.number == 999) {
      sep = r.end - 1;  // binary data runs to the record's FS
    } else {
      while (sep < r.end && b[sep] != GS && b[sep] != FS) ++sep;
      if (sep == r.end) return fail("field " + f.tag + " has no separator");
      if (b[sep] == FS && sep != r.end - 1) return fail("FS inside the record after " + f.tag);
    }
    f.value = b.substr(c + 1, sep - c - 1);
    f.separator = b[sep];
    if (!r.fields.empty() && f.number <= r.fields.back().number && (!anyFieldOrder || r.Field(f.number)))
      return fail("field " + f.tag + (anyFieldOrder ? " repeated" : " out of order"));
    r.fields.push_back(f);
    pos = sep + 1;
  }
  if (const WalkedField *idc = r.Field(2)) r.idc = idc->value;
  return r;
}

inline std::optional<WalkedRecord> WalkFixed(const std::string &b, size_t at, int type, Walked &w) {
  if (at + 5 > b.size()) {
    w.problems.push_back("Type-" + std::to_string(type) + " record at " + std::to_string(at) + " is cut short");
    return std::nullopt;
  }
  WalkedRecord r;
  r.type = type;
  r.begin = at;
  for (int i = 0; i < 4; ++i) r.len = r.len * 256 + static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  r.lenText = std::to_string(r.len);
  r.idc = std::to_string(static_cast<uint8_t>(b[at + 4]));
  if (r.len < 5 || at + static_cast<size_t>(r.len) > b.size()) {
    w.problems.push_back("Type-" + std::to_string(type) + " record at " + std::to_string(at) + ": length " +
                         r.lenText + " runs past the transaction");
    return std::nullopt;
  }
  r.end = at + static_cast<size_t>(r.len);
  return r;
}

}  // namespace detail

// Walks `b`: the Type-1 record, its content list, then each listed record in order, and nothing after. Fields
// must come in ascending order unless `anyFieldOrder`, which still refuses a field written twice. With
// `idcsAsWritten` a list entry's IDC may be any text and is not compared with its record's own.
inline Walked Walk(const std::string &b, bool anyFieldOrder = false, bool idcsAsWritten = false) {
  Walked w;
  auto t1 = detail::WalkTagged(b, 0, 1, w, anyFieldOrder);
  if (!t1) return w;
  w.records.push_back(*t1);
  const WalkedField *cnt = t1->Field(3);
  if (!cnt) {
    w.problems.push_back("Type-1 record has no field 3");
    return w;
  }
  const std::vector<std::string> entries = Split(cnt->value, RS);
  const std::vector<std::string> first = Split(entries[0], US);
  if (first.size() != 2 || first[0] != "1" || !AllDigits(first[1]) ||
      std::stoul(first[1]) != entries.size() - 1)
    w.problems.push_back("content list entry '" + entries[0] + "' does not count the " +
                         std::to_string(entries.size() - 1) + " records listed");
  size_t pos = t1->end;
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::vector<std::string> items = Split(entries[i], US);
    if (items.size() != 2 || !AllDigits(items[0]) || (!idcsAsWritten && !AllDigits(items[1]))) {
      w.problems.push_back("content list entry '" + entries[i] + "' is malformed");
      return w;
    }
    const int type = std::atoi(items[0].c_str());
    w.contents.emplace_back(type, items[1]);
    auto r = IsFixedType(type) ? detail::WalkFixed(b, pos, type, w) : detail::WalkTagged(b, pos, type, w, anyFieldOrder);
    if (!r) return w;
    if (!idcsAsWritten && (!AllDigits(r->idc) || std::atol(r->idc.c_str()) != std::atol(items[1].c_str())))
      w.problems.push_back("Type-" + items[0] + " record at " + std::to_string(pos) + " has IDC '" + r->idc +
                           "', listed as " + items[1]);
    w.records.push_back(*r);
    pos = r->end;
  }
  if (pos != b.size())
    w.problems.push_back(std::to_string(b.size() - pos) + " bytes after the last listed record");
  return w;
}

// The held transaction's bytes, copied.
inline std::string HeldBytes() {
  const uint8_t *p = ReadNISTByteArray();
  const int32_t n = ReadSizeOfNISTByteArray();
  return p && n > 0 ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n)) : std::string();
}

// The bytes of a record from the separator after its length value on: everything but the length digits.
inline std::string AfterLength(const std::string &b, const WalkedRecord &r) {
  return b.substr(r.lenEnd, r.end - r.lenEnd);
}

// The bytes a tagged record's fields after field 1 make, each with the separator its place gives it.
inline std::string FieldBytes(const std::vector<WalkedField> &fields) {
  std::string out;
  for (size_t i = 1; i < fields.size(); ++i) out += std::string(1, GS) + fields[i].tag + fields[i].value;
  return out + FS;
}

// `fields` with field `number` set to `value`: replaced where present, else inserted in field order.
inline std::vector<WalkedField> WithField(std::vector<WalkedField> fields, int type, int number,
                                          const std::string &value) {
  for (WalkedField &f : fields)
    if (f.number == number) {
      f.value = value;
      return fields;
    }
  size_t at = 0;
  while (at < fields.size() && fields[at].number < number) ++at;
  WalkedField f;
  f.number = number;
  f.tag = Tag(type, number);
  f.value = value;
  fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at), f);
  return fields;
}

// The fields of a walked tagged record after its length, with each of `changes` set (replaced where present,
// else inserted in field order), as the builder's fields: TaggedRecord of them is the record so changed.
inline std::vector<Field> FieldsWith(const WalkedRecord &r, const std::vector<Field> &changes) {
  std::vector<WalkedField> fields = r.fields;
  for (const Field &c : changes) fields = WithField(fields, r.type, c.number, c.value);
  std::vector<Field> out;
  for (size_t i = 1; i < fields.size(); ++i) out.push_back({fields[i].number, fields[i].value});
  return out;
}

// Checks that `after` is `before` with field `number` of record `index` (in transaction order) set to `value`:
// both walk cleanly, every other record keeps its bytes, and the edited record differs only in that field and
// its length, which equals its byte count.
inline void ExpectOnlyFieldChanged(const std::string &before, const std::string &after, size_t index, int number,
                                   const std::string &value) {
  const Walked w0 = Walk(before), w1 = Walk(after);
  ASSERT_TRUE(w0.problems.empty()) << w0.problems.front();
  ASSERT_TRUE(w1.problems.empty()) << w1.problems.front();
  ASSERT_EQ(w1.records.size(), w0.records.size());
  ASSERT_LT(index, w0.records.size());
  EXPECT_EQ(w1.contents, w0.contents);
  for (size_t i = 0; i < w0.records.size(); ++i) {
    const WalkedRecord &r0 = w0.records[i], &r1 = w1.records[i];
    ASSERT_EQ(r1.type, r0.type) << "record " << i;
    if (i != index) {
      EXPECT_TRUE(before.compare(r0.begin, r0.end - r0.begin, after, r1.begin, r1.end - r1.begin) == 0)
          << "record " << i << " (Type-" << r0.type << ") changed";
      continue;
    }
    EXPECT_EQ(AfterLength(after, r1), FieldBytes(WithField(r0.fields, r0.type, number, value)))
        << "edited record " << i << " (Type-" << r0.type << ")";
    EXPECT_EQ(r1.fields.front().tag, r0.fields.front().tag);
    EXPECT_EQ(r1.lenText, std::to_string(r1.len)) << "length written with leading zeros";
  }
}

}  // namespace nisttest

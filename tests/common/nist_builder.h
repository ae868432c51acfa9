// Builds traditional-encoding transactions for tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace nisttest {

constexpr char US = 0x1F, RS = 0x1E, GS = 0x1D, FS = 0x1C;

struct Field {
  int number;
  std::string value;
};

inline std::string Tag(int type, int field, int digits = 3) {
  const std::string num = std::to_string(field);
  const size_t pad = static_cast<int>(num.size()) < digits ? static_cast<size_t>(digits) - num.size() : 0;
  return std::to_string(type) + "." + std::string(pad, '0') + num + ":";
}

// A tagged record with a correct length field prepended (fields must not include field 1).
inline std::string TaggedRecord(int type, const std::vector<Field> &fields, int digits = 3) {
  std::string rest;
  for (const Field &f : fields) rest += GS + Tag(type, f.number, digits) + f.value;
  rest += FS;
  const std::string head = Tag(type, 1, digits);
  size_t len = head.size() + rest.size() + 1;
  while (head.size() + std::to_string(len).size() + rest.size() != len)
    len = head.size() + std::to_string(len).size() + rest.size();
  return head + std::to_string(len) + rest;
}

struct Record {
  int type;
  std::string idc;    // as listed in the content list
  std::string bytes;  // the record's encoding
};

// A transaction: a Type-1 record listing `records`, then the records.
inline std::string Transaction(const std::vector<Record> &records, std::vector<Field> type1Extra = {},
                               int type1Digits = 3) {
  std::string cnt = "1" + std::string(1, US) + std::to_string(records.size());
  for (const Record &r : records) cnt += RS + std::to_string(r.type) + US + r.idc;
  std::vector<Field> fields = {{2, "0502"}, {3, cnt}};
  fields.insert(fields.end(), type1Extra.begin(), type1Extra.end());
  std::string out = TaggedRecord(1, fields, type1Digits);
  for (const Record &r : records) out += r.bytes;
  return out;
}

inline std::string Type2(const std::string &idc, std::vector<Field> extra = {}) {
  std::vector<Field> fields = {{2, idc}};
  fields.insert(fields.end(), extra.begin(), extra.end());
  return TaggedRecord(2, fields);
}

inline std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string TestData(const std::string &relative) { return std::string(CORVANE_TESTDATA_DIR) + "/" + relative; }

inline bool HaveTestData(const std::string &relative) {
  std::ifstream in(TestData(relative), std::ios::binary);
  return in.good();
}

// Big-endian bytes of `value`, `bytes` long (the numbers of fixed-header records).
inline std::string BigEndian(uint64_t value, int bytes) {
  std::string out(static_cast<size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
  return out;
}

// Header size of a fixed-header record, Types 3 to 8.
inline int FixedHeaderSize(int type) { return type == 7 ? 33 : type == 8 ? 12 : 18; }

// A fixed-header record (Types 3 to 8): LEN, then `items` (the header bytes after LEN, IDC first), zero-filled to
// the type's header size, then `data`. LEN is the record's true length unless `len` gives the 4 bytes to write.
inline std::string FixedRecord(int type, const std::string &items, const std::string &data, int64_t len = -1) {
  std::string header = items;
  const size_t rest = static_cast<size_t>(FixedHeaderSize(type) - 4);
  if (header.size() < rest) header.resize(rest, '\0');
  const uint64_t written = len >= 0 ? static_cast<uint64_t>(len) : 4 + header.size() + data.size();
  return BigEndian(written, 4) + header + data;
}

// A tagged record of Types 10 to 99 whose binary field N.999 holds `data` after the text `fields`.
inline std::string TaggedRecordWithData(int type, std::vector<Field> fields, const std::string &data) {
  fields.push_back({999, data});
  return TaggedRecord(type, fields);
}

}  // namespace nisttest

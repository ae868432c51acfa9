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
  std::string num = std::to_string(field);
  while (static_cast<int>(num.size()) < digits) num.insert(0, "0");
  return std::to_string(type) + "." + num + ":";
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

}  // namespace nisttest

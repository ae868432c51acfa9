// Checks shared by the tests of the XML record readers: records read as the only records of a package, payload
// elements, and a record's fields compared by number and by mnemonic.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "xml_builder.h"

namespace xmltest {

struct Expect {
  int field;
  const char *mnemonic;  // "" when the field is checked by number alone
  std::string value;
};

// The fields of (type, idc): each value by number and, with its mnemonic, by mnemonic and as the field's name.
inline void ExpectFields(int type, int idc, const std::vector<Expect> &fields) {
  for (const Expect &e : fields) {
    EXPECT_EQ(Field(type, idc, e.field), e.value) << type << "." << e.field;
    if (*e.mnemonic) {
      EXPECT_EQ(Field(type, idc, -1, e.mnemonic), e.value) << type << "." << e.mnemonic;
      EXPECT_EQ(nisttest::Text(ReadRecordTxtFieldName(type, idc, e.field)), e.mnemonic) << type << "." << e.field;
    }
  }
}

// Reads `records` as the only records of a package beside its Type-1 record: "ok" or "failed".
inline std::string ReadRecords(const std::string &records) {
  return ReadXml(Package(Type1("") + records)) == 1 ? "ok" : "failed";
}

inline std::string PayloadElement(const std::vector<uint8_t> &bytes) { return El("nc:BinaryBase64Object", Base64(bytes)); }

}  // namespace xmltest

// Fixed-header records (Types 3 to 8) as the record writers must write them, built byte by byte from the
// header layouts written out here rather than from the library's own tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/nist_builder.h"

namespace nisttest {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// The record a writer makes from an IDC, the data, the compression code, the width and the height: IMP 29,
// FGP 0 and five 255, ISR 1 (Types 3 to 6); IMT, IMD, PCN and IMR 0 (Type-7); SIG and ISR 0, SRT the code
// (Type-8).
inline std::string WrittenRecord(int type, int idc, const std::string &data, int code, int width, int height) {
  const auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
  std::string header;
  if (type == 7) {
    header = Bytes({idc, 0, 0}) + std::string(10, '\0') + std::string(11, '\0') + BigEndian(w, 2) + BigEndian(h, 2) +
             Bytes({code & 0xFF});
  } else if (type == 8) {
    header = Bytes({idc, 0, code & 0xFF, 0}) + BigEndian(w, 2) + BigEndian(h, 2);
  } else {
    header = Bytes({idc, 29, 0, 255, 255, 255, 255, 255, 1}) + BigEndian(w, 2) + BigEndian(h, 2) + Bytes({code & 0xFF});
  }
  return BigEndian(4 + header.size() + data.size(), 4) + header + data;
}

// The record a writer makes when new data replaces `old` (the whole record as held): the old header with the
// length, the line lengths and the compression code (SRT in Type-8) from the call, every other byte as it was.
inline std::string ReplacedRecord(int type, const std::string &old, const std::string &data, int code, int width,
                                  int height) {
  const size_t hll = type == 7 ? 28 : type == 8 ? 8 : 13;  // offsets from the record's first byte
  const size_t ca = type == 7 ? 32 : type == 8 ? 6 : 17;
  std::string header = old.substr(4, static_cast<size_t>(FixedHeaderSize(type) - 4));
  header.replace(hll - 4, 4, BigEndian(static_cast<uint16_t>(width), 2) + BigEndian(static_cast<uint16_t>(height), 2));
  header[ca - 4] = static_cast<char>(code & 0xFF);
  return BigEndian(4 + header.size() + data.size(), 4) + header + data;
}

inline std::string IdcTooLarge(int type, int idc) {
  return "Error: Type-" + std::to_string(type) + " record IDC (Image Designation Character) = " + std::to_string(idc) +
         " does not fit the record's one-byte IDC item.\nUnable to Insert Type" + std::to_string(type) + " Record";
}

inline std::string RecordNotFound(int type, int idc) {
  const std::string n = std::to_string(type);
  return "Error: Type-" + n + " record with supplied IDC (Image Designation Character) = " + std::to_string(idc) +
         " was not found in NIST file.\nUnable to Read Type-" + n + " Record";
}

}  // namespace nisttest

// Calls and message texts shared by the tests of the C interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane.h"

namespace nisttest {

inline const std::string kOk = "OK. No error";
inline const std::string kNotNist = "Error: file does not contain valid NIST data.";
inline const std::string kNotLoaded =
    "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";

// Reads from an exact-size copy, so that a read past the host's bytes is caught by the address sanitizer.
inline int32_t Read(const std::string &bytes) {
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  return ReadNISTFromMemory(copy.data(), static_cast<int32_t>(copy.size()));
}

// Reads with report mode 1, which writes every message (and a line feed) to standard error; returns them.
// The same bytes are then read again in mode 0, so that the last error is the read's own: the setter that
// turns the messages off leaves "OK. No error".
inline std::string ReadMessages(const std::string &bytes, int32_t *result = nullptr) {
  SetCorvaneErrorReportMode(1);
  testing::internal::CaptureStderr();
  const int32_t r = Read(bytes);
  std::string messages = testing::internal::GetCapturedStderr();
  SetCorvaneErrorReportMode(0);
  Read(bytes);
  if (result) *result = r;
  return messages;
}

inline std::string LastError() { return ReadCorvaneLastErrorMessage(); }

inline std::string Text(const char *p) { return p ? std::string(p) : std::string("<nil>"); }

inline std::string IdcMismatch(const std::string &type, const std::string &found, const std::string &listed) {
  return "Error: Record Type-" + type + " Image designation character (IDC) = " + found +
         "\ndoes not match IDC specified in\nType-1 record File content (CNT) field where IDC = " + listed + "\n";
}

inline std::string Unable(const std::string &type, const std::string &idc) {
  return "Error: unable to decode Record Type = " + type + ", IDC = " + idc + "\nExiting...\n";
}

}  // namespace nisttest

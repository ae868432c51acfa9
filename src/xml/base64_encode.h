// Base64 text of a byte block (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

// 4 x ceil(length / 3) characters; the empty text for no bytes.
std::string EncodeByteArrayToBase64String(const uint8_t *data, size_t length);

}  // namespace corvane

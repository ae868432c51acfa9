// Base64 payloads of the XML encoding, decoded in one pass into the record's own block.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "byte_block.h"

namespace corvane {

enum class Base64Result {
  Empty,    // empty text: nothing decoded, the block is one zero byte (a payload of length 0)
  Decoded,  // the block holds the bytes and one zero byte after them
  Failed,   // no bytes, or one alphabet character left over, or more than 2^31 - 2 bytes; block emptied
};

// Lenient decoding with the standard alphabet: characters outside it are skipped, decoding ends at the
// first "=" (alphabet characters after it are ignored). The last group is decided by the alphabet characters
// alone: 2 or 3 of them give 1 or 2 bytes, with or without padding. `out` receives the bytes followed by one
// zero byte, in one pass and one allocation (its bound, of which the pages not written are never touched).
Base64Result DecodeBase64ToStream(ByteBlock &out, std::string_view text);
// The same for a NUL-terminated text, whose end and first "=" are found in one pass.
Base64Result DecodeBase64CString(ByteBlock &out, const char *text);

// Bytes that `text` decodes to, or -1 when it fails as above (0 for the empty text).
int64_t Base64DecodedSize(std::string_view text);

// Decoding uses the widest vector steps the processor offers, up to this limit (4, the default: windows of
// 64 characters gathered by a mask; 3: runs of 64; 2: of 32; 1: of 16; 0: one group at a time), and encoding
// steps of 24 bytes from 2 up. The same text decodes, and the same bytes encode, the same at every limit;
// tests set it to reach each way.
void SetBase64VectorLimit(int widest);

}  // namespace corvane

// XML bytes as the parser takes them: in UTF-8, whatever encoding the document is in, and holding only
// characters that XML 1.0 allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

enum class XmlInputStatus {
  Ok,
  NotXml,       // an encoding the system's iconv does not know, or bytes that are not text in it
  OutOfMemory,  // no memory for the converted text
  OverLimit,    // the converted text alone would pass the limit given
};

// A document's text in UTF-8: the caller's bytes when they are UTF-8 already, else a block converted from
// them, allocated with the parser's allocation function so that the parse can take it over, with one byte
// to spare past the text.
class XmlInput {
 public:
  XmlInput() = default;
  ~XmlInput();
  XmlInput(const XmlInput &) = delete;
  XmlInput &operator=(const XmlInput &) = delete;

  const uint8_t *Data() const { return data_; }
  size_t Size() const { return size_; }
  // The converted block, now the caller's to free with the parser's deallocation function; nullptr when the
  // text is the caller's bytes.
  void *TakeBlock();

 private:
  friend XmlInputStatus DecodeXmlInput(const uint8_t *data, size_t size, int64_t limit, XmlInput &out);
  const uint8_t *data_ = nullptr;
  size_t size_ = 0;
  void *block_ = nullptr;
};

// The encoding comes from the first bytes as XML 1.0 (appendix F) tells it: a byte-order mark of UTF-8,
// UTF-16 or UTF-32, the "<?" of UTF-16 or UTF-32 without one, EBCDIC's "<?xm"; else (ASCII and the
// encodings that share it) from the encoding declaration, UTF-8 when there is none. UTF-8 text is handed on
// as it is; any other is converted with iconv. A declared encoding that does not read the declaration
// itself as written (UTF-16 declared in a document of 8-bit bytes) is passed over: the text is read as UTF-8.
XmlInputStatus DecodeXmlInput(const uint8_t *data, size_t size, int64_t limit, XmlInput &out);

// The first bytes are those of an XML document in an encoding that they tell (a byte-order mark, or "<?" in
// UTF-16, UTF-32 or EBCDIC).
bool HasXmlSignature(const uint8_t *data, size_t size);

enum class XmlChars {
  Allowed,
  Forbidden,  // a character XML 1.0 does not allow (C0 controls but TAB, LF and CR; U+FFFE, U+FFFF), or bytes
              // that are not well-formed UTF-8
  RefusedReference,  // only allowed characters, but a reference that would refuse the document where the parser
                     // expands references (see HoldsRefusedReference); in a comment or a CDATA section it is
                     // plain text: the parse decides
};

// Looks at UTF-8 text character by character, and copies it to `copy` (size bytes) on the way unless that is
// nullptr. `nonAscii`, unless nullptr, tells whether the text holds a character past ASCII;
// `instructionMarks`, unless nullptr, how many times it holds "<?".
XmlChars ScanXmlChars(const uint8_t *text, size_t size, uint8_t *copy, bool *nonAscii = nullptr,
                      size_t *instructionMarks = nullptr);

// The kernels that pass over plain bytes, which ScanXmlChars chooses among by what the processor runs: the
// portable one is the reference the others are tested against.
enum class XmlScanKernel { Portable, Sse2, Avx2 };
bool XmlScanKernelRuns(XmlScanKernel kernel);
XmlChars ScanXmlCharsWith(XmlScanKernel kernel, const uint8_t *text, size_t size, uint8_t *copy,
                          bool *nonAscii = nullptr, size_t *instructionMarks = nullptr);

// The text holds a reference that the reader refuses: a character reference that the parser would turn into
// a character XML 1.0 does not allow ("&#" and decimal digits, or "&#x" and hexadecimal ones, then ";"), or
// an entity reference ("&", a name, ";") to any entity but the five predefined ones, which the parser, with
// no DTD, would keep as literal text.
bool HoldsRefusedReference(std::string_view text);

// A declaration at the start of UTF-8 text (after a byte-order mark and blanks) is one XML 1.0 allows:
// "<?xml", version "1." and digits, then optionally an encoding name and standalone "yes" or "no", in that
// order. True also when the text opens with no declaration.
bool XmlDeclarationIsWellFormed(std::string_view text);

// The text is a name as XML 1.0 (fifth edition) defines one, in UTF-8.
bool IsXmlName(std::string_view text);

}  // namespace corvane

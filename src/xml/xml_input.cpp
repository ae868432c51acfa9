#include "xml_input.h"

#include <iconv.h>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace corvane {

namespace {

// ---- Characters ----

constexpr bool IsXmlChar(uint32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character of the UTF-8 sequence at `p`, and the sequence's length in bytes; 0 when the bytes there are
// no well-formed sequence (a surrogate's is one; IsXmlChar refuses it).
inline size_t DecodeUtf8(const uint8_t *p, const uint8_t *end, uint32_t &cp) {
  const uint8_t c = *p;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t extra;
  uint32_t least;
  if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1Fu, least = 0x80;
  else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0Fu, least = 0x800;
  else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07u, least = 0x10000;
  else return 0;
  if (static_cast<size_t>(end - p) <= extra) return 0;
  for (size_t i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3Fu);
  }
  return cp >= least ? extra + 1 : 0;
}

// Bytes of the UTF-8 sequence at `p` when it encodes a character XML allows; 0 when it does not.
size_t XmlCharLength(const uint8_t *p, const uint8_t *end) {
  uint32_t cp;
  const size_t n = DecodeUtf8(p, end, cp);
  return n > 0 && IsXmlChar(cp) ? n : 0;
}

constexpr bool IsNameStartChar(uint32_t c) {
  if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == ':' || c == '_';
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool IsNameChar(uint32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

// Bytes of the longest name that starts at `p`; 0 when no name starts there.
size_t XmlNameLength(const uint8_t *p, const uint8_t *end) {
  const uint8_t *q = p;
  while (q < end) {
    uint32_t c;
    const size_t n = DecodeUtf8(q, end, c);
    if (n == 0 || !(q == p ? IsNameStartChar(c) : IsNameChar(c))) break;
    q += n;
  }
  return static_cast<size_t>(q - p);
}

// The character that a reference at `p` ("&#...;") stands for, as the parser reads one; -1 when `p` starts
// none (the parser keeps such text as it is). Values past Unicode's last character stop growing there.
int64_t ReferencedChar(const uint8_t *p, const uint8_t *end) {
  if (end - p < 4 || p[1] != '#') return -1;
  const bool hex = p[2] == 'x';
  const uint8_t *q = p + (hex ? 3 : 2);
  int64_t value = 0;
  const uint8_t *digits = q;
  for (; q < end; ++q) {
    int digit;
    if (*q >= '0' && *q <= '9') digit = *q - '0';
    else if (hex && (*q | 0x20) >= 'a' && (*q | 0x20) <= 'f') digit = (*q | 0x20) - 'a' + 10;
    else break;
    value = std::min<int64_t>(value * (hex ? 16 : 10) + digit, 0x110000);
  }
  return q > digits && q < end && *q == ';' ? value : -1;
}

// The "&" at `p` starts a reference that the reader refuses (HoldsRefusedReference).
bool RefusedReferenceAt(const uint8_t *p, const uint8_t *end) {
  if (end - p >= 2 && p[1] == '#') {
    const int64_t c = ReferencedChar(p, end);
    return c >= 0 && !IsXmlChar(static_cast<uint32_t>(c));
  }
  const size_t n = XmlNameLength(p + 1, end);
  if (n == 0 || static_cast<size_t>(end - p) <= n + 1 || p[n + 1] != ';') return false;
  const std::string_view name(reinterpret_cast<const char *>(p + 1), n);
  return name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot";
}

}  // namespace

bool HoldsRefusedReference(std::string_view text) {
  const auto *p = reinterpret_cast<const uint8_t *>(text.data());
  const auto *end = p + text.size();
  while ((p = static_cast<const uint8_t *>(std::memchr(p, '&', static_cast<size_t>(end - p)))) != nullptr) {
    if (RefusedReferenceAt(p, end)) return true;
    ++p;
  }
  return false;
}

bool IsXmlName(std::string_view text) {
  const auto *p = reinterpret_cast<const uint8_t *>(text.data());
  return !text.empty() && XmlNameLength(p, p + text.size()) == text.size();
}

namespace {

// The kernels below pass over whole blocks of plain bytes: printable ASCII, TAB, LF and CR, but no '&' or '?'. Each
// returns how many bytes from the start are such blocks, and copies them to `copy` unless it is nullptr.
// The bytes of 0x80 and above are below 0x20 as signed bytes.

size_t PlainBlocksPortable(const uint8_t *p, size_t n, uint8_t *copy) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    bool plain = true;
    for (size_t k = i; k < i + 8; ++k) {
      const uint8_t c = p[k];
      plain = plain && c < 0x80 && c != '&' && c != '?' && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r');
    }
    if (!plain) break;
    if (copy) std::memcpy(copy + i, p + i, 8);
  }
  return i;
}

#if defined(__SSE2__)
size_t PlainBlocksSse2(const uint8_t *p, size_t n, uint8_t *copy) {
  const __m128i space = _mm_set1_epi8(0x20), amp = _mm_set1_epi8('&'), question = _mm_set1_epi8('?');
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, question));
    const __m128i odd = _mm_or_si128(_mm_andnot_si128(blank, _mm_cmplt_epi8(v, space)), marks);
    if (_mm_movemask_epi8(odd) != 0) break;
    if (copy) _mm_storeu_si128(reinterpret_cast<__m128i *>(copy + i), v);
  }
  return i;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define CORVANE_HAVE_AVX2_KERNEL 1
// A byte is TAB, LF or CR when the table, looked up by its low four bits, gives the byte itself (bytes of
// 0x80 and above look up 0).
__attribute__((target("avx2"))) inline __m256i OddBytesAvx2(__m256i v) {
  const __m256i blanks = _mm256_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, 9, 10, -128, -128, 13,
                                          -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 9, 10, -128,
                                          -128, 13, -128, -128);
  const __m256i blank = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(blanks, v), v);
  const __m256i marks = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('&')),
                                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('?')));
  return _mm256_or_si256(_mm256_andnot_si256(blank, _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v)), marks);
}

__attribute__((target("avx2"))) size_t PlainBlocksAvx2(const uint8_t *p, size_t n, uint8_t *copy) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 32));
    const __m256i odd = _mm256_or_si256(OddBytesAvx2(a), OddBytesAvx2(b));
    if (!_mm256_testz_si256(odd, odd)) break;
    if (copy) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(copy + i), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(copy + i + 32), b);
    }
  }
  return i;
}
#endif

using PlainBlocks = size_t (*)(const uint8_t *, size_t, uint8_t *);

PlainBlocks KernelOf(XmlScanKernel kernel) {
  switch (kernel) {
    case XmlScanKernel::Portable: return PlainBlocksPortable;
#if defined(__SSE2__)
    case XmlScanKernel::Sse2: return PlainBlocksSse2;
#endif
#if defined(CORVANE_HAVE_AVX2_KERNEL)
    case XmlScanKernel::Avx2: return __builtin_cpu_supports("avx2") ? PlainBlocksAvx2 : nullptr;
#endif
    default: return nullptr;
  }
}

PlainBlocks ChoosePlainBlocks() {
  for (const XmlScanKernel k : {XmlScanKernel::Avx2, XmlScanKernel::Sse2})
    if (const PlainBlocks kernel = KernelOf(k)) return kernel;
  return PlainBlocksPortable;
}

XmlChars ScanWith(PlainBlocks plainBlocks, const uint8_t *text, size_t size, uint8_t *copy, bool *nonAscii,
                  size_t *instructionMarks) {
  const uint8_t *p = text, *const end = text + size;
  bool reference = false, wide = false;
  size_t marks = 0;
  // Past the plain blocks, the next few bytes are looked at one character at a time (and the last bytes of
  // the character they end in).
  constexpr size_t kOneByOne = 64;
  while (p < end) {
    p += plainBlocks(p, static_cast<size_t>(end - p), copy ? copy + (p - text) : nullptr);
    const uint8_t *const to = p + std::min<size_t>(kOneByOne, static_cast<size_t>(end - p));
    const uint8_t *const from = p;
    while (p < to) {
      if (*p == '&') {
        reference = reference || RefusedReferenceAt(p, end);
        ++p;
        continue;
      }
      if (*p == '?') marks += p > text && p[-1] == '<';
      const size_t n = XmlCharLength(p, end);
      if (n == 0) return XmlChars::Forbidden;
      wide = wide || n > 1;
      p += n;
    }
    if (copy) std::memcpy(copy + (from - text), from, static_cast<size_t>(p - from));
  }
  if (nonAscii) *nonAscii = wide;
  if (instructionMarks) *instructionMarks = marks;
  return reference ? XmlChars::RefusedReference : XmlChars::Allowed;
}

}  // namespace

XmlChars ScanXmlChars(const uint8_t *text, size_t size, uint8_t *copy, bool *nonAscii, size_t *instructionMarks) {
  static const PlainBlocks plainBlocks = ChoosePlainBlocks();
  return ScanWith(plainBlocks, text, size, copy, nonAscii, instructionMarks);
}

bool XmlScanKernelRuns(XmlScanKernel kernel) { return KernelOf(kernel) != nullptr; }

XmlChars ScanXmlCharsWith(XmlScanKernel kernel, const uint8_t *text, size_t size, uint8_t *copy, bool *nonAscii,
                          size_t *instructionMarks) {
  return ScanWith(KernelOf(kernel), text, size, copy, nonAscii, instructionMarks);
}

// ---- Encodings ----

namespace {

// The encodings that the first bytes tell (XML 1.0, appendix F). `mark` bytes of a byte-order mark are left
// out of the conversion; the UTF-8 one stays, the parser passes over it. EBCDIC has no encoding of its own
// here: its declaration, read in EBCDIC's invariant characters, names it.
struct Signature {
  std::array<uint8_t, 4> bytes;
  size_t length, mark;
  const char *encoding;
};
constexpr const char *kEbcdic = "IBM037";
constexpr Signature kSignatures[] = {
    {{0x00, 0x00, 0xFE, 0xFF}, 4, 4, "UTF-32BE"}, {{0xFF, 0xFE, 0x00, 0x00}, 4, 4, "UTF-32LE"},
    {{0x00, 0x00, 0x00, 0x3C}, 4, 0, "UTF-32BE"}, {{0x3C, 0x00, 0x00, 0x00}, 4, 0, "UTF-32LE"},
    {{0xFE, 0xFF}, 2, 2, "UTF-16BE"},             {{0xFF, 0xFE}, 2, 2, "UTF-16LE"},
    {{0x00, 0x3C, 0x00, 0x3F}, 4, 0, "UTF-16BE"}, {{0x3C, 0x00, 0x3F, 0x00}, 4, 0, "UTF-16LE"},
    {{0xEF, 0xBB, 0xBF}, 3, 0, "UTF-8"},          {{0x4C, 0x6F, 0xA7, 0x94}, 4, 0, kEbcdic},
};

const Signature *SignatureOf(const uint8_t *data, size_t size) {
  for (const Signature &s : kSignatures)
    if (size >= s.length && std::equal(s.bytes.begin(), s.bytes.begin() + static_cast<ptrdiff_t>(s.length), data))
      return &s;
  return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// A declaration longer than this is not looked at (the parser then reads the text as UTF-8).
constexpr size_t kDeclarationMost = 1024;

struct Declaration {
  size_t length = 0;      // "<?xml" to "?>"; 0 when the text does not begin with a declaration
  std::string encoding;   // as written; empty when none is declared
  bool nameValid = true;  // the name is an encoding name of XML 1.0: a letter, then letters, digits, ".", "_", "-"
};

Declaration ReadDeclaration(std::string_view text) {
  Declaration d;
  text = text.substr(0, kDeclarationMost);
  // Blanks before the declaration are read past (the parser does, and the declaration still tells the
  // encoding).
  size_t lead = 0;
  while (lead < text.size() && IsBlank(text[lead])) ++lead;
  if (text.substr(lead, 5) != "<?xml" || text.size() < lead + 6 || !IsBlank(text[lead + 5])) return d;
  const size_t close = text.find("?>", lead);
  if (close == std::string_view::npos) return d;
  d.length = close + 2;
  const std::string_view inside = text.substr(lead + 5, close - lead - 5);
  size_t at = inside.find("encoding");
  if (at == std::string_view::npos || !IsBlank(inside[at - 1])) return d;
  at += 8;
  while (at < inside.size() && IsBlank(inside[at])) ++at;
  if (at >= inside.size() || inside[at] != '=') return d;
  ++at;
  while (at < inside.size() && IsBlank(inside[at])) ++at;
  if (at >= inside.size() || (inside[at] != '"' && inside[at] != '\'')) return d;
  const size_t end = inside.find(inside[at], at + 1);
  if (end == std::string_view::npos) return d;
  d.encoding = std::string(inside.substr(at + 1, end - at - 1));
  auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  d.nameValid = !d.encoding.empty() && letter(d.encoding[0]) &&
                std::all_of(d.encoding.begin(), d.encoding.end(), [&](char c) {
                  return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
                });
  return d;
}

class Converter {
 public:
  explicit Converter(const char *from) : cd_(iconv_open("UTF-8", from)) {}
  ~Converter() {
    if (Open()) iconv_close(cd_);
  }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;
  bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in` from the start of the encoding's state; `sink(bytes, count)` takes the output as it
  // comes. False when the bytes are no text in the encoding, or when `sink` returns false.
  template <class Sink>
  bool Run(const uint8_t *in, size_t size, Sink &&sink) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16384];
    auto *input = const_cast<char *>(reinterpret_cast<const char *>(in));
    size_t left = size;
    // The input, then the shift back to the initial state that a stateful encoding may need.
    for (bool flushing = false;;) {
      char *out = buffer;
      size_t room = sizeof buffer;
      const size_t done = flushing ? iconv(cd_, nullptr, nullptr, &out, &room) : iconv(cd_, &input, &left, &out, &room);
      const bool full = done == static_cast<size_t>(-1) && errno == E2BIG;
      const bool failed = done == static_cast<size_t>(-1) && !full;
      // What was converted before a failure is handed on too: whether the declaration reads does not depend
      // on where the first bad byte lies.
      if (!sink(reinterpret_cast<const uint8_t *>(buffer), sizeof buffer - room) || failed) return false;
      if (full) continue;
      if (flushing) return true;
      flushing = true;
    }
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool XmlDeclarationIsWellFormed(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  size_t at = 0;
  auto blanks = [&] {
    const size_t from = at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at > from;
  };
  blanks();
  const std::string_view start = text.substr(at, 6);
  // "<?xml" and a blank or "?" (any letter case) opens a declaration; anything else is no declaration.
  auto lower = [](char c) { return static_cast<char>(c | 0x20); };
  if (start.size() < 6 || start[0] != '<' || start[1] != '?' || lower(start[2]) != 'x' || lower(start[3]) != 'm' ||
      lower(start[4]) != 'l' || !(start[5] == '?' || IsBlank(start[5])))
    return true;
  if (start.substr(0, 5) != "<?xml") return false;
  at += 5;
  // S name S? "=" S? quoted value; the value's characters are checked by `valid`.
  auto pseudoAttribute = [&](std::string_view name, auto &&valid) {
    const size_t from = at;
    if (!blanks() || text.substr(at, name.size()) != name) {
      at = from;
      return false;
    }
    at += name.size();
    blanks();
    if (at >= text.size() || text[at] != '=') return false;
    ++at;
    blanks();
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return false;
    const size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos || !valid(text.substr(at + 1, close - at - 1))) return false;
    at = close + 1;
    return true;
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  auto version = [&](std::string_view v) {
    return v.starts_with("1.") && std::all_of(v.begin() + 2, v.end(), digit);
  };
  auto encodingName = [&](std::string_view v) {
    return !v.empty() && letter(v[0]) && std::all_of(v.begin(), v.end(), [&](char c) {
      return letter(c) || digit(c) || c == '.' || c == '_' || c == '-';
    });
  };
  auto yesNo = [](std::string_view v) { return v == "yes" || v == "no"; };
  if (!pseudoAttribute("version", version)) return false;
  const size_t afterVersion = at;
  if (!pseudoAttribute("encoding", encodingName) && at != afterVersion) return false;
  const size_t afterEncoding = at;
  if (!pseudoAttribute("standalone", yesNo) && at != afterEncoding) return false;
  blanks();
  return text.substr(at, 2) == "?>";
}

XmlInput::~XmlInput() {
  if (block_) pugi::get_memory_deallocation_function()(block_);
}

void *XmlInput::TakeBlock() {
  void *block = block_;
  block_ = nullptr;
  return block;
}

bool HasXmlSignature(const uint8_t *data, size_t size) { return SignatureOf(data, size) != nullptr; }

XmlInputStatus DecodeXmlInput(const uint8_t *data, size_t size, int64_t limit, XmlInput &out) {
  out.data_ = data;
  out.size_ = size;
  const Signature *signature = SignatureOf(data, size);
  const char *encoding = signature ? signature->encoding : nullptr;
  if (encoding && std::strcmp(encoding, "UTF-8") == 0) return XmlInputStatus::Ok;
  size_t skipped = 0;
  Declaration declaration;
  std::string declared;  // the declaration as ASCII text: what the declared encoding must read it as
  if (!encoding || encoding == kEbcdic) {
    std::string_view head(reinterpret_cast<const char *>(data), std::min(size, kDeclarationMost));
    std::string ascii;
    if (encoding == kEbcdic) {
      Converter ebcdic(kEbcdic);
      if (!ebcdic.Open()) return XmlInputStatus::NotXml;
      ebcdic.Run(data, head.size(), [&](const uint8_t *bytes, size_t n) {
        ascii.append(reinterpret_cast<const char *>(bytes), n);
        return ascii.size() < kDeclarationMost;
      });
      head = ascii;
    }
    declaration = ReadDeclaration(head);
    if (!declaration.nameValid) return XmlInputStatus::NotXml;
    if (declaration.encoding.empty() && !encoding) return XmlInputStatus::Ok;
    if (SameLetters(declaration.encoding, "UTF-8") || SameLetters(declaration.encoding, "UTF8")) {
      if (!encoding) return XmlInputStatus::Ok;
      return XmlInputStatus::NotXml;  // EBCDIC bytes declared as UTF-8
    }
    if (!declaration.encoding.empty()) encoding = declaration.encoding.c_str();
    declared = std::string(head.substr(0, declaration.length));
  } else {
    skipped = signature->mark;
  }

  Converter converter(encoding);
  if (!converter.Open()) return errno == ENOMEM ? XmlInputStatus::OutOfMemory : XmlInputStatus::NotXml;
  // First the size of the UTF-8 text, from a run that keeps nothing, then the text itself in a block of
  // that size.
  const uint8_t *in = data + skipped;
  const size_t inSize = size - skipped;
  uint64_t total = 0;
  bool fits = true, over = false;
  const bool converted = converter.Run(in, inSize, [&](const uint8_t *bytes, size_t n) {
    if (total < declared.size()) {
      const size_t k = std::min<size_t>(n, declared.size() - static_cast<size_t>(total));
      fits = fits && std::memcmp(bytes, declared.data() + total, k) == 0;
    }
    total += n;
    over = total > static_cast<uint64_t>(limit);
    return fits && !over;
  });
  if (!fits || (!converted && total < declared.size())) {
    // The declared encoding does not read its own declaration: the text is read as UTF-8.
    return signature ? XmlInputStatus::NotXml : XmlInputStatus::Ok;
  }
  if (over) return XmlInputStatus::OverLimit;
  if (!converted) return XmlInputStatus::NotXml;
  auto *block = static_cast<uint8_t *>(pugi::get_memory_allocation_function()(static_cast<size_t>(total) + 1));
  if (!block) return XmlInputStatus::OutOfMemory;
  size_t filled = 0;
  const bool again = converter.Run(in, inSize, [&](const uint8_t *bytes, size_t n) {
    if (n > total - filled) return false;
    std::memcpy(block + filled, bytes, n);
    filled += n;
    return true;
  });
  if (!again || filled != total) {
    pugi::get_memory_deallocation_function()(block);
    return XmlInputStatus::NotXml;
  }
  out.block_ = block;
  out.data_ = block;
  out.size_ = static_cast<size_t>(total);
  return XmlInputStatus::Ok;
}

}  // namespace corvane

/*
 * Turns numeric codes of image records into readable names, and strips text down to its digits.
 * Integer compression codes index a name array directly through NameAt, which answers "Unknown"
 * outside the array. Finger position and impression type codes arrive as text. Lookup scans them
 * in order against code/name pairs and answers its fallback, here an empty string, when none
 * matches.
 */
#include "code_text.h"

#include <string_view>

namespace corvane {
namespace {

struct Name {
  std::string_view code;
  const char *text;
};

// The first pair whose code equals the whole text wins, so "01" or " 1" match nothing.
template <size_t N>
std::string Lookup(const Name (&names)[N], std::string_view code, const char *otherwise) {
  for (const Name &n : names)
    if (n.code == code) return n.text;
  return otherwise;
}

template <size_t N>
std::string NameAt(const char *const (&names)[N], int32_t code) {
  // The negative test runs first, so the cast to size_t never sees a negative value; code 7
  // against the seven grayscale names gives "Unknown".
  if (code < 0 || static_cast<size_t>(code) >= N) return "Unknown";
  return names[code];
}

constexpr const char *kGrayscaleCompression[] = {
    "Uncompressed",
    "WSQ",
    "JPEG ISO/IEC 10918 (Lossy)",
    "JPEG ISO/IEC 10918 (Lossless)",
    "JPEG 2000 ISO/IEC 15444-1 (Lossy)",
    "JPEG 2000 ISO/IEC 15444-1 (Lossless)",
    "Portable Network Graphics",
};

constexpr const char *kBinaryCompression[] = {
    "Binary uncompressed",
    "Facsimile ANSI/EIA 538-1988 (TIFF CCITT Group 4)",
};

// Codes 15 to 18 and 20 to 254 have no pair, so Lookup answers its fallback for them.
constexpr Name kFingerPositions[] = {
    {"0", "Unknown"},
    {"1", "Right thumb"},
    {"2", "Right index finger"},
    {"3", "Right middle finger"},
    {"4", "Right ring finger"},
    {"5", "Right little finger"},
    {"6", "Left thumb"},
    {"7", "Left index finger"},
    {"8", "Left middle finger"},
    {"9", "Left ring finger"},
    {"10", "Left little finger"},
    {"11", "Plain right thumb"},
    {"12", "Plain left thumb"},
    {"13", "Plain right four fingers"},
    {"14", "Plain left four fingers"},
    {"19", "EJI or tip"},
    {"255", "Empty"},
};

// Codes 9 and 16 to 19 have no pair.
constexpr Name kImpressionTypes[] = {
    {"0", "Live-scan plain"},
    {"1", "Live-scan rolled"},
    {"2", "Nonlive-scan plain"},
    {"3", "Nonlive-scan rolled"},
    {"4", "Latent impression"},
    {"5", "Latent tracing"},
    {"6", "Latent photo"},
    {"7", "Latent lift"},
    {"8", "Live-scan vertical swipe"},
    {"10", "Live-scan palm"},
    {"11", "Nonlive-scan palm"},
    {"12", "Latent palm impression"},
    {"13", "Latent palm tracing"},
    {"14", "Latent palm photo"},
    {"15", "Latent palm lift"},
    {"20", "Live-scan optical contact plain"},
    {"21", "Live-scan optical contact rolled"},
    {"22", "Live-scan non-optical contact plain"},
    {"23", "Live-scan non-optical contact rolled"},
    {"24", "Live-scan optical contactless plain"},
    {"25", "Live-scan optical contactless rolled"},
    {"26", "Live-scan non-optical contactless plain"},
    {"27", "Live-scan non-optical contactless rolled"},
    {"28", "Other"},
    {"29", "Unknown"},
};

}  // namespace

std::string ConvertStringToNumberString(const std::string &text) {
  std::string digits;
  // Only ASCII '0' to '9' are kept: "A-12 b3" gives "123", and text without digits gives "".
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string ConvertGrayscaleColorImageCompressionCodeIntoStr(int32_t code) {
  return NameAt(kGrayscaleCompression, code);
}

std::string ConvertBinaryImageCompressionCodeIntoStr(int32_t code) { return NameAt(kBinaryCompression, code); }

std::string ConvertFingerPositionCodeIntoStr(const std::string &code) {
  return Lookup(kFingerPositions, code, "");
}

std::string ConvertFingerImpressionTypeCodeIntoStr(const std::string &code) {
  return Lookup(kImpressionTypes, code, "");
}

}  // namespace corvane

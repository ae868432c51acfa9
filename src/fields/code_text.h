// Readable names for the numeric codes of image records.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// The decimal digits of `text`, in order; every other byte is dropped.
std::string ConvertStringToNumberString(const std::string &text);
// Compression of grey-scale and colour images (GCA, CGA); "Unknown" outside 0..6.
std::string ConvertGrayscaleColorImageCompressionCodeIntoStr(int32_t code);
// Compression of bi-level images (BCA); "Unknown" outside 0..1.
std::string ConvertBinaryImageCompressionCodeIntoStr(int32_t code);
// Finger position (FGP) given as text, compared whole and case-sensitively; "" when unknown.
std::string ConvertFingerPositionCodeIntoStr(const std::string &code);
// Impression type (IMP) given as text, compared whole and case-sensitively; "" when unknown.
std::string ConvertFingerImpressionTypeCodeIntoStr(const std::string &code);

}  // namespace corvane

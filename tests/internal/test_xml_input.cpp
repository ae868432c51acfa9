// The character scan of XML input: its vectorised kernels against the portable one on the same texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "xml_input.h"

namespace {

using corvane::XmlChars;
using corvane::XmlScanKernel;

// Plain runs of every length around the kernels' block sizes with one odd piece at every position, and
// random texts of bytes drawn mostly from the odd ones.
std::vector<std::string> Texts() {
  // Each piece is inserted at every offset of every length, so a multi-byte piece lands wholly
  // inside a block, at its start and end, and straddling each block edge.
  const std::string odd[] = {"\x01", std::string(1, '\0'), "&#1;", "&amp;", "&tcn;", "&#x20AC;", "\xC3\xA9", "\xC3", "\x80", "\t",
                             "\n",   "\r",                 "\x7F", "\xEF\xBF\xBE", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                             "<?",   "?"};
  std::vector<std::string> texts;
  for (const size_t length : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200})
    for (size_t at = 0; at <= length; ++at)
      for (const std::string &piece : odd) texts.push_back(std::string(length, 'a').insert(at, piece));
  // A fixed seed gives the same random texts on every run, so a failing text can be reproduced.
  std::mt19937 random(31);
  const std::string bytes = std::string("aZ09<>=\"/ ??") + "\t\n\r&#x;\x01\x1F\x7F\x80\xBF\xC3\xE2\xED\xEF\xF0\xF4\xFF";
  for (int k = 0; k < 3000; ++k) {
    // The texts are 0 to 299 bytes long, with about one byte in eight replaced by a byte from the
    // list.
    std::string text(random() % 300, 'a');
    for (char &c : text)
      if (random() % 8 == 0) c = bytes[random() % bytes.size()];
    texts.push_back(text);
  }
  return texts;
}

}  // namespace

TEST(XmlInput, KernelsAgreeWithThePortableOne) {
  const std::vector<std::string> texts = Texts();
  // This counts the kernels that run on this processor; with none, the test is skipped rather than
  // passing with nothing checked.
  int kernels = 0;
  for (const XmlScanKernel kernel : {XmlScanKernel::Sse2, XmlScanKernel::Avx2}) {
    if (!corvane::XmlScanKernelRuns(kernel)) continue;
    ++kernels;
    for (const std::string &text : texts) {
      const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
      std::vector<uint8_t> expected(text.size()), copy(text.size());
      // The two width flags start opposite, so a flag that one scan never writes shows up as a
      // mismatch.
      bool portableWide = false, wide = true;
      size_t portableMarks = 99, marks = 99;
      const XmlChars portable = corvane::ScanXmlCharsWith(XmlScanKernel::Portable, bytes, text.size(),
                                                          expected.data(), &portableWide, &portableMarks);
      ASSERT_EQ(corvane::ScanXmlCharsWith(kernel, bytes, text.size(), copy.data(), &wide, &marks), portable)
          << "kernel " << static_cast<int>(kernel) << " on " << testing::PrintToString(text);
      // For a Forbidden result, the count of marks, the width and the copied bytes are not
      // compared.
      if (portable != XmlChars::Forbidden) {
        size_t found = 0;  // "<?" in the text, as the string's own search finds it
        // Each search resumes one byte past the last match, so every "<?" is counted once.
        for (size_t at = text.find("<?"); at != std::string::npos; at = text.find("<?", at + 1)) ++found;
        ASSERT_EQ(portableMarks, found) << testing::PrintToString(text);
        ASSERT_EQ(marks, found) << "kernel " << static_cast<int>(kernel) << " on " << testing::PrintToString(text);
      }
      // With no destination buffer, the kernel must still classify the text as the portable scan
      // does.
      ASSERT_EQ(corvane::ScanXmlCharsWith(kernel, bytes, text.size(), nullptr), portable);
      if (portable != XmlChars::Forbidden) {
        ASSERT_EQ(wide, portableWide) << testing::PrintToString(text);
      }
      if (portable != XmlChars::Forbidden) {
        // For a text that is not Forbidden, both scans copy it byte for byte.
        ASSERT_EQ(std::string(copy.begin(), copy.end()), text);
        ASSERT_EQ(std::string(expected.begin(), expected.end()), text);
      }
    }
  }
  if (kernels == 0) GTEST_SKIP() << "no vectorised kernel runs here";
}

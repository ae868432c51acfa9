// One rule for the compression a record stores: the image call stores only what its type draws and what a text
// edit of the field takes, and the text edit takes exactly that, with the image call's message for the rest.
// Every compression taken draws the picture of its data, judged against an independent decoder or the pixels
// written.
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "bilevel.h"
#include "common/image_makers.h"
#include "render_fixtures.h"
#include "traditional/byte_walk.h"
#include "wsq.h"

using namespace rendertest;

namespace {

// The data of each kind, with the compression that stores it in every type and its picture.
enum class Kind { Raw, Wsq, Jpeg, Jpeg2000, Png, Bits, Group4 };
struct Sample {
  std::vector<uint8_t> data;
  int width, height;      // given to the image call (probed from compressed data)
  const char *name;       // as the tagged types store it
  int code;               // as Types 3 to 8 store it
  Planes picture;         // the oracle's
};

Planes PixelGrid(int w, int h) {
  std::vector<uint8_t> grey;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grey.push_back(nisttest::Pixel(x, y));
  return GreyPlanes(w, h, grey);
}

std::map<Kind, Sample> MakeSamples() {
  std::map<Kind, Sample> s;
  const std::vector<uint8_t> grey = {0, 30, 60, 90, 120, 150, 180, 210, 240, 255, 128, 64};
  s[Kind::Raw] = {grey, 4, 3, "NONE", 0, GreyPlanes(4, 3, grey)};

  // WSQ: the codec layer's decoder, as for the sample transactions (no independent WSQ decoder is at hand).
  const std::vector<uint8_t> wsq = nisttest::ReadFile(nisttest::TestData("wsq/fp.wsq"));
  unsigned char *pixels = nullptr;
  char *comment = nullptr;
  int w = 0, h = 0, ppi = 0;
  Planes wsqPicture;
  if (!wsq.empty() && WSQ_decode_stream(wsq.data(), static_cast<int>(wsq.size()), &pixels, &w, &h, &ppi, &comment) >= 0)
    wsqPicture = GreyPlanes(w, h, std::vector<uint8_t>(pixels, pixels + size_t{1} * static_cast<size_t>(w) * h));
  std::free(pixels);
  std::free(comment);
  s[Kind::Wsq] = {wsq, 0, 0, "WSQ20", 1, wsqPicture};

  const nisttest::ImageBytes jpeg = nisttest::MakeJpeg(8, 8);
  s[Kind::Jpeg] = {jpeg, 0, 0, "JPEGB", 2,
                   RunTool("sh -c '/usr/bin/djpeg -pnm -outfile \"$1\" \"$0\"'", "in.jpg", "out.pnm", Str(jpeg))};
  // Lossless JPEG 2000 and PNG: the pixels written.
  s[Kind::Jpeg2000] = {nisttest::MakeJpeg2000(8, 8), 0, 0, "JP2", 4, PixelGrid(8, 8)};
  s[Kind::Png] = {nisttest::MakePng(8, 8), 0, 0, "PNG", 6, PixelGrid(8, 8)};

  // Bi-level: 16 x 2 pixels as one continuous run of bits (a set bit black), and Group 4 data of 16 x 4.
  const std::vector<uint8_t> bits = {0xF0, 0x0F, 0xAA, 0x3C};
  std::vector<uint8_t> unpacked;
  for (size_t i = 0; i < 32; ++i) unpacked.push_back((bits[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255);
  s[Kind::Bits] = {bits, 16, 2, "NONE", 0, GreyPlanes(16, 2, unpacked)};
  std::vector<uint8_t> px(16 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i * 5 % 7) < 3 ? 0 : 255;
  unsigned char *out = nullptr;
  int size = 0;
  std::vector<uint8_t> group4;
  if (CreateNISTType8CompressedBinaryFieldfromImage(px.data(), 16, 4, &out, &size) == 1) group4.assign(out, out + size);
  std::free(out);
  s[Kind::Group4] = {group4, 16, 4, nullptr, 1, GreyPlanes(16, 4, px)};
  return s;
}

// The data a compression key stands for: what a host would give with it.
Kind KindOf(int type, const std::string &key) {
  if (BiLevel(type)) return key == "1" ? Kind::Group4 : Kind::Bits;
  if (key == "1" || key == "WSQ20" || key == "WSQ") return Kind::Wsq;
  if (key == "2" || key == "3" || key == "JPEGB" || key == "JPEGL") return Kind::Jpeg;
  if (key == "4" || key == "5" || key == "JP2" || key == "JP2L") return Kind::Jpeg2000;
  if (key == "6" || key == "PNG") return Kind::Png;
  return Kind::Raw;
}

int32_t PutImage(int type, const Sample &s, const char *name, int code) {
  return InsertRecordBinaryFieldFromMemory(type, -1, s.data.data(), static_cast<int32_t>(s.data.size()), name, code,
                                           s.width, s.height);
}

// The record's picture as a host sees it (Type-19 under the Type-9 record of its IDC, made here); Type-20, which
// no export draws, gives none.
Planes Drawn(int type, int32_t idc) {
  if (type == 20) return {};
  if (type == 19 && !CheckIfRecordTypeExists(9)) InsertRecordTxtField(9, idc, 3, "", "0");
  const std::string bytes = HeldBytes();
  if (Read(bytes) != 1) return {};
  return Export(type == 19 ? 9 : type, idc).planes;
}

std::string Answer() { return LastError() == kOk ? "taken" : LastError(); }

}  // namespace

// Types 3 to 8, 10, 13 to 17, 19 and 20, each name of the image call's table with the code -1 (and texts it does
// not know), each code 0 to 7 without a name, in both encodings. The image call makes a new record with data of
// the compression it names; a text edit gives what that record then stores (or, where the call refused, what it
// would have stored: the name, or in Types 3 to 8 the code) to a record holding the same data under the type's
// plain compression. The two answer alike, and where they take it both records draw the data's picture.
TEST(CompressionNames, ImageCallAndTextEditTakeOneSetAndWhatTheyTakeIsDrawn) {
  ASSERT_TRUE(nisttest::HaveTestData("wsq/fp.wsq")) << "sample missing";
  ASSERT_EQ(access("/usr/bin/djpeg", X_OK), 0) << "djpeg missing: run deps.sh";
  const std::map<Kind, Sample> samples = MakeSamples();
  for (const auto &[kind, s] : samples)
    ASSERT_GT(s.picture.width, 0) << "no oracle for kind " << static_cast<int>(kind);
  struct Call {
    const char *name;
    int code;
  };
  std::vector<Call> calls;
  for (const char *name : {"NONE", "WSQ20", "WSQ", "JPEGB", "JPEGL", "JP2", "JP2L", "PNG", "1", "wsq20", ""})
    calls.push_back({name, -1});
  for (int code = 0; code <= 7; ++code) calls.push_back({nullptr, code});
  int taken = 0, refused = 0;
  for (int encoding : {kTraditional, kXml}) {
    for (int type : {3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17, 19, 20}) {
      for (const Call &c : calls) {
        // In a header a text of digits is a code: the code rows give those.
        if (FixedHeader(type) && c.code == -1 && std::string(c.name) == "1") continue;
        const std::string key = c.code == -1 ? c.name : std::to_string(c.code);
        SCOPED_TRACE(std::string(kEncodingName[encoding]) + " Type-" + std::to_string(type) + ", name " +
                     (c.name ? "'" + std::string(c.name) + "'" : "nil") + ", code " + std::to_string(c.code));
        const Sample &s = samples.at(KindOf(type, key));
        ASSERT_NO_FATAL_FAILURE(Start(encoding));
        const int32_t plain = FixedHeader(type) ? PutImage(type, s, nullptr, s.code) : PutImage(type, s, s.name, -1);
        ASSERT_EQ(LastError(), kOk);
        const std::string before = HeldBytes();
        const int field = CompressionField(type);

        PutImage(type, s, c.name, c.code);
        const std::string imageCall = Answer();
        std::string stored = c.name ? c.name : FixedHeader(type) ? key : "";
        if (imageCall == "taken") {
          const int32_t idc = ReadIDCofRecord(type, 2);
          const char *text = ReadRecordTxtField(type, idc, field, nullptr);
          ASSERT_NE(text, nullptr);
          stored = text;
          if (!FixedHeader(type)) {
            EXPECT_EQ(stored, c.name ? c.name : "") << "the name is stored as given";
          }
          if (type != 20) {
            EXPECT_EQ(Drawn(type, idc), s.picture) << "the image call's record";
          }
        }

        ASSERT_EQ(Read(before), 1);
        InsertRecordTxtField(type, plain, field, "", stored.c_str());
        const std::string textEdit = Answer();
        EXPECT_EQ(textEdit, imageCall) << "text edit of '" << stored << "'";
        if (textEdit == "taken") {
          if (type != 20) {
            EXPECT_EQ(Drawn(type, plain), s.picture) << "the edited record";
          }
          ++taken;
        } else {
          EXPECT_TRUE(HeldBytes() == before) << "a refused edit changed the transaction";
          ++refused;
        }
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, 0);
}

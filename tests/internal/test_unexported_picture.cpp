// Type-20, whose picture no export draws: every compression name the image call takes for it is one its picture
// is drawn from, in both encodings, judged against the pixels written and the WSQ decoder of the codec layer.
// The other drawn types are judged through the exports (tests/render/test_compression_names.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "engine.h"
#include "render.h"
#include "wsq.h"

using namespace nisttest;

// Each case is run in both encodings, and each accepted compression name is checked through a full
// write-and-read round trip before its drawn pixels are compared.
TEST(UnexportedPicture, Type20DrawsEveryCompressionTheImageCallTakes) {
  const std::vector<uint8_t> wsq = ReadFile(TestData("wsq/fp.wsq"));
  ASSERT_FALSE(wsq.empty()) << "sample missing: wsq/fp.wsq";
  unsigned char *pixels = nullptr;
  char *comment = nullptr;
  int wsqWidth = 0, wsqHeight = 0, ppi = 0;
  // The codec layer's own decode of the same WSQ stream is the reference picture that the drawn
  // WSQ cases must match.
  ASSERT_GE(WSQ_decode_stream(wsq.data(), static_cast<int>(wsq.size()), &pixels, &wsqWidth, &wsqHeight, &ppi, &comment),
            0);
  // Copied as width × height grey bytes, row by row, before the decoder's buffers are released.
  const std::vector<uint8_t> wsqGrey(pixels, pixels + static_cast<size_t>(wsqWidth) * static_cast<size_t>(wsqHeight));
  std::free(pixels);
  std::free(comment);
  // Twelve raw bytes serve as the 4 × 3 picture for the uncompressed cases.
  const std::vector<uint8_t> grey = {0, 30, 60, 90, 120, 150, 180, 210, 240, 255, 128, 64};

  struct Case {
    const char *name;
    const std::vector<uint8_t> &data, &picture;
    int width, height;
    // Whether the image call should accept the name; a refused case never reaches its width and
    // height.
    bool taken;
  } cases[] = {
      {"NONE", grey, grey, 4, 3, true},       {"WSQ20", wsq, wsqGrey, wsqWidth, wsqHeight, true},
      {"WSQ", wsq, wsqGrey, wsqWidth, wsqHeight, true}, {"1", wsq, wsqGrey, 0, 0, false},
      {"wsq20", wsq, wsqGrey, 0, 0, false},   {"", grey, grey, 4, 3, false},
  };
  for (int encoding : {0, 1}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(encoding ? "XML" : "traditional") + ", '" + c.name + "'");
      SetCorvaneErrorReportMode(0);
      SetAnsiNistItlVersion(2000, encoding);
      ASSERT_EQ(CreateNewNISTFile(), 1);
      // The 4 × 3 size is passed for every case, yet WSQ cases are expected to draw at the
      // stream's own size.
      InsertRecordBinaryFieldFromMemory(20, -1, c.data.data(), static_cast<int32_t>(c.data.size()), c.name, -1, 4, 3);
      EXPECT_EQ(LastError() == kOk, c.taken) << LastError();
      if (LastError() != kOk) continue;
      // The record is read back from the written bytes, so the picture is drawn from what was
      // written.
      const std::string bytes(reinterpret_cast<const char *>(ReadNISTByteArray()),
                              static_cast<size_t>(ReadSizeOfNISTByteArray()));
      ASSERT_EQ(Read(bytes), 1) << LastError();
      corvane::NistRecord &rec = *corvane::NIST.Type(20).List.at(0);
      corvane::RenderRecord(rec);
      ASSERT_TRUE(rec.Record_Bitmap);
      const corvane::Bitmap &bmp = *rec.Record_Bitmap;
      ASSERT_EQ(bmp.Width(), c.width);
      ASSERT_EQ(bmp.Height(), c.height);
      std::vector<uint8_t> drawn;
      for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) drawn.push_back(static_cast<uint8_t>(bmp.Pixel(x, y) & 0xFF));
      EXPECT_TRUE(drawn == c.picture) << "the picture differs from the data's";
    }
  }
  // Restores the traditional 2000 setting left by the XML pass.
  SetAnsiNistItlVersion(2000, 0);
}

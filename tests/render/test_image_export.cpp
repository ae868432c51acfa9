// The image exports over the grey and colour records: refusals, the planar block, decoding by compression
// code, and what hostile image data gives.
#include <png.h>

#include <algorithm>

#include "bitmap.h"
#include "common/image_makers.h"
#include "render_fixtures.h"

using namespace rendertest;

namespace {

// An 8-bit RGB PNG of the given pixels (3 bytes each, row by row).
std::string ColourPng(int width, int height, const std::vector<uint8_t> &rgb) {
  // The write callback appends each chunk libpng hands it to this string, so the whole PNG builds
  // up in memory and no file is written.
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, size_t n) {
        // png_get_io_ptr returns the &bytes pointer given to png_set_write_fn above. That is how
        // the lambda, which captures nothing, finds the string.
        static_cast<std::string *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), n);
      },
      nullptr);
  // 8 bits per sample, RGB and no interlacing mean each row is exactly width * 3 bytes. The row
  // loop below depends on that.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Row y starts at y * width * 3 in the packed buffer. For the 3 x 2 fixture the rows start at
  // offsets 0 and 9.
  for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + y * width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// Builds a w x h grey picture row by row, one Pixel(x, y) byte per point. The result has w * h
// bytes in the order raw grey image data takes.
std::vector<uint8_t> PatternGrey(int w, int h) {
  std::vector<uint8_t> grey;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grey.push_back(Pixel(x, y));
  return grey;
}

std::string Type3(int idc, int w, int h, int code, const std::string &data) {
  // The fixed header items carry the IDC, width, height and compression code, and data is the
  // record's image.
  return FixedRecord(3, FingerprintItems(idc, w, h, code), data);
}

}  // namespace

TEST(ImageExport, NothingLoaded) {
  // The tests share one process, so an earlier test's transaction may still be held. Then the
  // not-loaded state cannot be reached and the test is skipped.
  if (ReadSizeOfNISTByteArray() > 0) GTEST_SKIP() << "a transaction is held (tests run in one process)";
  int32_t w = -1, h = -1;
  uint8_t *data = nullptr;
  EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(14, 1), nullptr);
  EXPECT_EQ(LastError(), kNotLoaded);
  EXPECT_EQ(CreateImageFromRecordBinaryField(14, 1, &w, &h, &data), 0);
  EXPECT_EQ(LastError(), kNotLoaded);
  // The width staying -1 shows that a refused export leaves its out parameters untouched.
  EXPECT_EQ(w, -1);
}

TEST(ImageExport, RefusalsAndTheirMessages) {
  int32_t w = -1, h = -1;
  uint8_t *data = nullptr;
  // Only Types 2, 19 and 4 are present, and Type-4 only under IDC 1. So Types 23, 0 and 14 are
  // absent, and IDC 7 of Type-4 is absent too.
  Load(Transaction({{2, "0", Type2("0")}, {19, "1", TaggedImage(19, 1, 2, 1, "NONE", "ab")},
                    {4, "1", FixedRecord(4, FingerprintItems(1, 2, 1, 0), "ab")}}));
  struct Case {
    int type, idc;
    std::string message;
  };
  // Cases with kOk are records that are found but give no picture. Both exports still return null
  // or 0, yet record no error.
  const Case cases[] = {
      {23, 1, "Error: Record Type-23 was not found in NIST file.\nUnable to Read Record"},
      {0, 1, "Error: Record Type-0 was not found in NIST file.\nUnable to Read Record"},
      {14, 1, "Error: Record Type-14 was not found in NIST file.\nUnable to Read Record"},
      {1, 0, kOk},
      {2, 0, kOk},
      {19, 1, kOk},
      {4, 7, "Error: Type-4 record with supplied IDC (Image Designation Character) = 7 was not found in NIST "
             "file.\nUnable to Read Type-4 Record"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(c.type, c.idc), nullptr);
    EXPECT_EQ(LastError(), c.message);
    EXPECT_EQ(CreateImageFromRecordBinaryField(c.type, c.idc, &w, &h, &data), 0);
    EXPECT_EQ(LastError(), c.message);
    // Every case, refused or found, leaves w at -1.
    EXPECT_EQ(w, -1);
  }
}

TEST(ImageExport, ColourPlanesOfThePartsFixture) {
  // Red, green, blue on top; white, black, grey 128 below.
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
  Load(Transaction({{10, "1", TaggedImage(10, 1, 3, 2, "PNG", ColourPng(3, 2, rgb))}}));
  const Picture p = Export(10, 1);
  ASSERT_TRUE(p.ok);
  // Planes are width, height, then the red, green and blue planes, each row-major. The red plane
  // is 255, 0, 0 for the top row (red, green, blue) and 255, 0, 128 for white, black, grey.
  EXPECT_EQ(p.planes, (Planes{3, 2, {255, 0, 0, 255, 0, 128}, {0, 255, 0, 255, 0, 128}, {0, 0, 255, 255, 0, 128}}));
  EXPECT_EQ(p.last, 0);
  // The handle is the record's bitmap, in the raw layout: bytes 0, red, green, blue; rows 16 bytes apart.
  const auto *bmp = static_cast<const corvane::Bitmap *>(CreateHBITMAPfromRecordBinaryField(10, 1));
  ASSERT_NE(bmp, nullptr);
  // Three pixels of 4 bytes fill 12 bytes, and the row is padded to 16.
  EXPECT_EQ(bmp->BytesPerLine(), 16u);
  // Only the first 12 bytes of each row are compared, so the padding is never checked.
  EXPECT_EQ(std::vector<uint8_t>(bmp->Row(0), bmp->Row(0) + 12),
            (std::vector<uint8_t>{0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(bmp->Row(1), bmp->Row(1) + 12),
            (std::vector<uint8_t>{0, 255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128}));
}

TEST(ImageExport, RawGreyAndItsShortData) {
  // Values above 127 need casts because std::string holds char.
  const std::string bytes = {0, 32, 64, 96, static_cast<char>(128), static_cast<char>(160), static_cast<char>(192),
                             static_cast<char>(255)};
  // IDC 3: 4 x 2, exact data; IDC 4: 4 x 3 with the same 8 bytes, too few for its picture, is a failed decode;
  // IDC 5: a width that is not a number in a tagged record gives an empty picture.
  Load(Transaction({{3, "3", Type3(3, 4, 2, 0, bytes)}, {3, "4", Type3(4, 4, 3, 0, bytes)},
                    {14, "5", TaggedImage(14, 5, 0, 2, "NONE", bytes)}}));
  // Eight bytes fill 4 x 2 exactly, and grey shows as three equal planes.
  EXPECT_EQ(Export(3, 3).planes, GreyPlanes(4, 2, {0, 32, 64, 96, 128, 160, 192, 255}));
  // 4 x 3 needs 12 bytes but only 8 are given. A failed decode gives the empty Planes.
  EXPECT_EQ(Export(3, 4).planes, Planes{});
  const Picture empty = Export(14, 5);
  // ok with empty planes and kOk separates an empty picture from a refusal.
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.planes, Planes{});
  EXPECT_EQ(empty.last, 0);
  EXPECT_EQ(LastError(), kOk);
}

// A grey picture gives the same pixels as planes and through its handle, in whichever order they are asked for.
TEST(ImageExport, GreyPictureAsPlanesAndAsHandle) {
  const int w = 5, h = 3;  // rows of 20 bytes in a 32-byte stride
  const std::vector<uint8_t> grey = PatternGrey(w, h);
  Load(Transaction({{14, "1", TaggedImage(14, 1, w, h, "NONE", std::string(grey.begin(), grey.end()))},
                    {14, "2", TaggedImage(14, 2, w, h, "NONE", std::string(grey.begin(), grey.end()))}}));
  const Planes want = GreyPlanes(w, h, grey);
  // Copies only the 4 * w pixel bytes of each row and skips the stride padding. A null handle
  // gives an empty vector, so the comparison fails instead of dereferencing null.
  const auto raw = [&](int idc) {
    const auto *bmp = static_cast<const corvane::Bitmap *>(CreateHBITMAPfromRecordBinaryField(14, idc));
    std::vector<uint8_t> rows;
    for (int y = 0; bmp && y < h; ++y) rows.insert(rows.end(), bmp->Row(y), bmp->Row(y) + 4 * w);
    return rows;
  };
  std::vector<uint8_t> want_raw;
  // Each grey value v appears in the handle as 0, v, v, v, the same layout as the colour bitmap.
  for (uint8_t v : grey) want_raw.insert(want_raw.end(), {0, v, v, v});
  // Planes and handle requests are interleaved, and record 2 is asked for its handle before its
  // planes. Either path must give the same result whatever came first.
  EXPECT_EQ(Export(14, 1).planes, want);
  EXPECT_EQ(raw(1), want_raw);
  EXPECT_EQ(Export(14, 1).planes, want);
  EXPECT_EQ(raw(2), want_raw);
  EXPECT_EQ(Export(14, 2).planes, want);
}

TEST(ImageExport, CompressionCodesByType) {
  const std::string wsq = Str(ReadFile(TestData("wsq/fp.wsq")));
  ASSERT_FALSE(wsq.empty()) << "sample missing: wsq/fp.wsq";
  // Fixed-header types carry a number (Types 3 and 4 digits only, Type-7 digits or names); tagged types names.
  struct Case {
    int type;
    std::string code;
    bool decoded;
    std::string message;
  };
  // decoded says whether the 320 x 480 sample comes out. Tagged types take only names, and each
  // type has its own set: Type-14 takes WSQ20 but not WSQ, Type-15 takes WSQ, and Type-17 refuses
  // lowercase. Only the fixed types report an unknown code; the tagged ones stay silent.
  const Case cases[] = {
      {3, "1", true, ""},
      {3, "7", false, "Error: Type-3 record grayscale compression algorithm is unknown\n"},
      {7, "1", true, ""},
      {7, "9", false, "Error: Type-7 record grayscale compression algorithm is unknown\n"},
      {14, "1", false, ""},
      {14, "WSQ", false, ""},
      {14, "WSQ20", true, ""},
      {15, "WSQ", true, ""},
      {16, "WSQ20", true, ""},
      {17, "wsq20", false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.code);
    std::string record;
    if (c.type == 3) {
      // A Type-3 code is a number, so the string is converted.
      record = Type3(1, 320, 480, std::stoi(c.code), wsq);
    } else if (c.type == 7) {
      // The Type-7 header is built by hand: a 1 byte, 23 zero bytes, width and height as 2-byte
      // big-endian values, then a one-byte code.
      record = FixedRecord(7, std::string(1, '\x01') + std::string(23, '\0') + BigEndian(320, 2) + BigEndian(480, 2) +
                                  static_cast<char>(std::stoi(c.code)),
                           wsq);
    } else {
      record = TaggedImage(c.type, 1, 320, 480, c.code, wsq);
    }
    Load(Transaction({{c.type, "1", record}}));
    Picture p;
    const std::string messages = Reported([&] { p = Export(c.type, 1); });
    // Every call succeeds; an undecoded picture shows only as 0 x 0.
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.planes.width, c.decoded ? 320 : 0);
    EXPECT_EQ(p.planes.height, c.decoded ? 480 : 0);
    EXPECT_EQ(messages, c.message);
  }
}

TEST(ImageExport, Jpeg2000AsFileAndAsCodeStream) {
  const auto grey = PatternGrey(19, 11);
  // Both the JP2 file format and a bare J2K code stream must decode, under JP2L in Type-13 and JP2
  // in Type-14.
  for (OPJ_CODEC_FORMAT format : {OPJ_CODEC_JP2, OPJ_CODEC_J2K}) {
    const ImageBytes bytes = MakeJpeg2000(19, 11, format);
    ASSERT_FALSE(bytes.empty());
    Load(Transaction({{13, "1", TaggedImage(13, 1, 19, 11, "JP2L", Str(bytes))},
                      {14, "2", TaggedImage(14, 2, 19, 11, "JP2", Str(bytes))}}));
    EXPECT_EQ(Export(13, 1).planes, GreyPlanes(19, 11, grey));
    EXPECT_EQ(Export(14, 2).planes, GreyPlanes(19, 11, grey));
  }
}

TEST(ImageExport, CorruptJpegLeavesOnlyItsRecordEmpty) {
  const ImageBytes good = MakeJpeg(16, 8);
  std::string broken = Str(good);
  // Twenty bytes leave the stream ending inside its header.
  broken.resize(20);  // inside the header
  // The broken record sits between two good ones, so a failed decode must not affect its
  // neighbours. JPEGB and JPEGL decode the same stream here.
  Load(Transaction({{14, "1", TaggedImage(14, 1, 16, 8, "JPEGB", Str(good))},
                    {14, "2", TaggedImage(14, 2, 16, 8, "JPEGB", broken)},
                    {14, "3", TaggedImage(14, 3, 16, 8, "JPEGL", Str(good))}}));
  std::string messages = Reported([] {
    EXPECT_EQ(Export(14, 1).planes.width, 16);
    EXPECT_EQ(Export(14, 2).planes, Planes{});
    EXPECT_EQ(Export(14, 3).planes.height, 8);
  });
  // The corrupt JPEG fails with no message.
  EXPECT_EQ(messages, "");
}

TEST(ImageExport, RenderedOnceAndAgainAfterAnEdit) {
  const std::string bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Load(Transaction({{14, "1", TaggedImage(14, 1, 4, 3, "NONE", bytes)}}));
  void *handle = CreateHBITMAPfromRecordBinaryField(14, 1);
  ASSERT_NE(handle, nullptr);
  // A second request returns the same pointer, so the bitmap is held and not rebuilt.
  EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(14, 1), handle);
  EXPECT_EQ(Export(14, 1).planes.width, 4);
  // A changed width is rendered on the next request, into the same bitmap.
  ASSERT_EQ(InsertRecordTxtField(14, 1, 6, "", "3"), 1) << LastError();
  EXPECT_EQ(Export(14, 1).planes, GreyPlanes(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(14, 1), handle);
}

// A handle lasts until an edit of its type's data (new image data, a new record or a deletion): a text edit
// keeps every record's bitmap object, and a data edit of another type keeps those of this type.
TEST(ImageExport, AHandleLastsUntilADataEditOfItsType) {
  const std::string grey(12, '\x40');
  Load(Transaction({{14, "1", TaggedImage(14, 1, 4, 3, "NONE", grey)},
                    {14, "2", TaggedImage(14, 2, 4, 3, "NONE", grey)},
                    {13, "3", TaggedImage(13, 3, 4, 3, "NONE", grey)}}));
  void *const print = CreateHBITMAPfromRecordBinaryField(14, 1);
  ASSERT_NE(print, nullptr);
  // A text field edit of record 1 keeps its bitmap.
  ASSERT_GT(InsertRecordTxtField(14, 1, 20, "", "R"), 0) << LastError();
  EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(14, 1), print);
  const auto *data = reinterpret_cast<const uint8_t *>(grey.data());
  // New image data in the Type-13 record is an edit of another type, so the Type-14 handle is
  // kept.
  ASSERT_GT(InsertRecordBinaryFieldFromMemory(13, 3, data, 12, "NONE", -1, 4, 3), 0) << LastError();
  EXPECT_EQ(CreateHBITMAPfromRecordBinaryField(14, 1), print);
  // New data in Type-14 record 2 also gives record 1 a new bitmap object.
  ASSERT_GT(InsertRecordBinaryFieldFromMemory(14, 2, data, 12, "NONE", -1, 4, 3), 0) << LastError();
  EXPECT_NE(CreateHBITMAPfromRecordBinaryField(14, 1), print) << "record 1 is a new object";
}

TEST(ImageExport, Type99IsAnEmptyPicture) {
  // The record has data but no picture: ok and 0 x 0, yet the handle is not null.
  Load(Transaction({{99, "1", TaggedRecordWithData(99, {{2, "1"}}, "payload")}}));
  const Picture p = Export(99, 1);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.planes.width, 0);
  EXPECT_EQ(p.planes.height, 0);
  EXPECT_NE(CreateHBITMAPfromRecordBinaryField(99, 1), nullptr);
}

// Hostile data gives an empty picture without a message (these failures are silent) and reads nothing
// outside the record.
TEST(ImageExport, HostileImageData) {
  const ImageBytes jpeg = MakeJpeg(32, 16), png = MakePng(32, 16), jp2 = MakeJpeg2000(32, 16);
  const std::string wsq = Str(ReadFile(TestData("wsq/fp.wsq")));
  std::string jpegHuge = Str(jpeg), pngHuge = Str(png), jp2Huge = Str(jp2);
  // Headers that lie about the size: 65535 x 65535 is above the pixel cap.
  const size_t sof = FindMarker(jpeg, 0xFFC0);
  ASSERT_NE(sof, std::string::npos);
  jpegHuge.replace(sof + 5, 4, "\xFF\xFF\xFF\xFF");
  // A PNG starts with an 8-byte signature, then the IHDR length and type, so the 4-byte width and
  // height sit at offset 16.
  pngHuge.replace(16, 8, std::string("\x00\x00\xFF\xFF\x00\x00\xFF\xFF", 8));
  const size_t siz = FindMarker(jp2, 0xFF51);
  ASSERT_NE(siz, std::string::npos);
  // The SIZ marker is followed by 2-byte Lsiz and Rsiz fields, so its 4-byte Xsiz starts 6 bytes
  // after the marker.
  jp2Huge.replace(siz + 6, 4, "\x7F\xFF\xFF\xFF");
  struct Case {
    std::string name, code, data;
    int w, h;
  };
  // "abc" can fill no picture. The raw cases test the cap and a negative width, and GIF is a code
  // no decoder takes.
  std::vector<Case> cases = {
      {"jpeg truncated", "JPEGB", Str(jpeg).substr(0, jpeg.size() / 2), 32, 16},
      {"jpeg size above cap", "JPEGB", jpegHuge, 32, 16},
      {"png truncated", "PNG", Str(png).substr(0, png.size() - 20), 32, 16},
      {"png size above cap", "PNG", pngHuge, 32, 16},
      {"jp2 truncated", "JP2", Str(jp2).substr(0, jp2.size() / 2), 32, 16},
      {"jp2 size above cap", "JP2", jp2Huge, 32, 16},
      {"raw above cap", "NONE", "abc", 65535, 65535},
      {"raw negative", "NONE", "abc", -5, 3},
      {"unknown code", "GIF", Str(png), 32, 16},
  };
  // The WSQ cases run only when the sample file was read.
  if (!wsq.empty()) {
    cases.push_back({"wsq truncated", "WSQ20", wsq.substr(0, wsq.size() / 3), 320, 480});
    cases.push_back({"wsq header only", "WSQ20", wsq.substr(0, 40), 320, 480});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Load(Transaction({{14, "1", TaggedImage(14, 1, c.w, c.h, c.code, c.data)}}));
    const Picture p = Export(14, 1);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.planes, Planes{});
    // These failures leave LastError at kOk.
    EXPECT_EQ(LastError(), kOk);
  }
}

TEST(ImageExport, SuccessiveCallsHandOutNewBlocks) {
  Load(Transaction({{14, "1", TaggedImage(14, 1, 2, 1, "NONE", "ab")}}));
  int32_t w = 0, h = 0;
  uint8_t *first = nullptr, *second = nullptr;
  ASSERT_EQ(CreateImageFromRecordBinaryField(14, 1, &w, &h, &first), 1);
  ASSERT_EQ(CreateImageFromRecordBinaryField(14, 1, &w, &h, &second), 1);
  // Each call hands out a new block. For the 2 x 1 record "ab" the block is red, green and blue
  // planes of 2 bytes each, so index 0 is the first red and index 5 the last blue.
  EXPECT_NE(first, second);
  EXPECT_EQ(second[0], 'a');
  EXPECT_EQ(second[5], 'b');
  EXPECT_EQ(second[6], 0);
}

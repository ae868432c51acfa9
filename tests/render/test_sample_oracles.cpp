// Every image record of the sample transactions renders to the pixels an independent decoder gives for the
// same bytes: djpeg for JPEG, libpng for PNG, opj_decompress for JPEG 2000, the raw bytes for uncompressed
// data (bi-level bits unpacked here, a set bit black), and the codec layer's WSQ and Group 4 decoders.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "bilevel.h"
#include "render_fixtures.h"
#include "wsq.h"

using namespace rendertest;

namespace {

// Which decoder stands as the oracle for a record; Refused means the oracle expects an empty
// picture.
enum class Kind { Raw, Wsq, Jpeg, Jpeg2000, Png, Bilevel, Refused };

// Bi-level Types 5, 6 and 8 accept only codes "0" and "1". Types 3 and 4 match digit codes only,
// Type-7 tries the digits and then the names, and the tagged types try the names only. For
// example, Type-7 with "JPEGB" misses every digit and then matches a name as Jpeg, while Type-4
// with "NONE" is Refused.
Kind KindOf(int type, const std::string &code) {
  if (type == 5 || type == 6 || type == 8) return code == "0" || code == "1" ? Kind::Bilevel : Kind::Refused;
  static const std::pair<const char *, Kind> kDigits[] = {{"0", Kind::Raw},      {"1", Kind::Wsq},      {"2", Kind::Jpeg},
                                                          {"3", Kind::Jpeg},     {"4", Kind::Jpeg2000}, {"5", Kind::Jpeg2000},
                                                          {"6", Kind::Png}};
  static const std::pair<const char *, Kind> kNames[] = {{"NONE", Kind::Raw},      {"WSQ20", Kind::Wsq},      {"JPEGB", Kind::Jpeg},
                                                         {"JPEGL", Kind::Jpeg},    {"JP2", Kind::Jpeg2000},   {"JP2L", Kind::Jpeg2000},
                                                         {"PNG", Kind::Png}};
  if (type == 3 || type == 4 || type == 7)
    for (const auto &[text, kind] : kDigits)
      if (code == text) return kind;
  if (type != 3 && type != 4)
    for (const auto &[text, kind] : kNames)
      if (code == text) return kind;
  // The bare name "WSQ" is accepted only for Types 15 to 17.
  if (code == "WSQ" && (type == 15 || type == 16 || type == 17)) return Kind::Wsq;
  return Kind::Refused;
}

// Decodes through the libpng simplified API as RGBA and drops the alpha byte. Any failure gives
// empty planes, the same as a refused decode.
Planes PngOracle(const std::string &data) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  // With the format set to RGBA this is width x height x 4 bytes, so the loop's step of 4 walks
  // one pixel at a time.
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  Planes p{static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), {}, {}, {}};
  for (size_t i = 0; i < rgba.size(); i += 4) {
    p.r.push_back(rgba[i]);
    p.g.push_back(rgba[i + 1]);
    p.b.push_back(rgba[i + 2]);
  }
  return p;
}

// Type-7 keeps width and height in fields 7 and 8; every other type keeps them in fields 6 and 7.
Planes Oracle(int type, int idc, Kind kind, const std::string &data) {
  const int w = std::atoi(ReadRecordTxtField(type, idc, type == 7 ? 7 : 6, nullptr));
  const int h = std::atoi(ReadRecordTxtField(type, idc, type == 7 ? 8 : 7, nullptr));
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
  switch (kind) {
    case Kind::Raw: {
      // The buffer starts zero-filled and takes at most w x h bytes: surplus data is ignored and
      // missing bytes stay 0.
      std::vector<uint8_t> grey(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
      std::memcpy(grey.data(), data.data(), std::min(grey.size(), data.size()));
      return GreyPlanes(w, h, grey);
    }
    case Kind::Wsq: {
      unsigned char *pixels = nullptr;
      char *comment = nullptr;
      int ow = 0, oh = 0, ppi = 0;
      // A negative return is a failed decode. The picture takes the size the WSQ stream states,
      // not the record's fields, and both buffers the decoder returns are freed here.
      if (WSQ_decode_stream(bytes, static_cast<int>(data.size()), &pixels, &ow, &oh, &ppi, &comment) < 0) return {};
      Planes p = GreyPlanes(ow, oh, std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(ow) * static_cast<size_t>(oh)));
      std::free(pixels);
      std::free(comment);
      return p;
    }
    // Under sh -c the first word after the script becomes $0, so the input path is read as $0 and
    // the output path as $1.
    case Kind::Jpeg: return RunTool("sh -c '/usr/bin/djpeg -pnm -outfile \"$1\" \"$0\"'", "in.jpg", "out.pnm", data);
    case Kind::Jpeg2000: {
      // A raw code stream begins with the SOC marker FF 4F; anything else is treated as a JP2
      // file. The input name's extension has to match the format, because opj_decompress picks its
      // reader from that extension.
      const bool codeStream = data.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0x4F;
      return RunTool("sh -c '/usr/bin/opj_decompress -i \"$0\" -o \"$1\"'", codeStream ? "in.j2k" : "in.jp2", "out.ppm", data);
    }
    case Kind::Png: return PngOracle(data);
    case Kind::Bilevel: {
      // Type-8 keeps its compression code in field 4; Types 5 and 6 keep it in field 8.
      const std::string code = ReadRecordTxtField(type, idc, type == 8 ? 4 : 8, nullptr);
      const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
      if (code == "0") {
        // One continuous run of bits, a set bit black.
        if (data.size() < (n + 7) / 8) return {};
        std::vector<uint8_t> grey(n);
        // Bits are read most significant first, so pixel i is bit 7 - i % 8 of byte i / 8.
        for (size_t i = 0; i < n; ++i) grey[i] = (bytes[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255;
        return GreyPlanes(w, h, grey);
      }
      // Code "1" goes through the codec layer's Group 4 decoder; a null result is a failed decode.
      const unsigned char *px = CreateImageFromNISTType8CompressedBinaryField(bytes, static_cast<int>(data.size()), w, h);
      if (!px) return {};
      return GreyPlanes(w, h, std::vector<uint8_t>(px, px + n));
    }
    case Kind::Refused: return {};
  }
  return {};
}

// A file, and which third of its records to compare (-1: all), so that no single test runs long.
struct Sample {
  const char *file;
  int part;
};

class SampleOracles : public testing::TestWithParam<Sample> {};

// Records are picked by their position i in the type, not by their IDC. With part 1, positions 1,
// 4, 7 and so on are compared.
TEST_P(SampleOracles, EveryImageRecordMatchesItsOracle) {
  const std::string file = std::string("traditional/") + GetParam().file;
  const int part = GetParam().part;
  ASSERT_TRUE(HaveTestData(file)) << "sample missing: " << file;
  if (access("/usr/bin/djpeg", X_OK) != 0 || access("/usr/bin/opj_decompress", X_OK) != 0)
    GTEST_SKIP() << "oracle tools absent";
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromFile(TestData(file).c_str()), 1);
  int compared = 0;
  for (int type : {3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17}) {
    if (!CheckIfRecordTypeExists(type)) continue;
    for (int i = 1; i <= ReadNumberOfRecords(type); ++i) {
      if (part >= 0 && i % 3 != part) continue;
      const int idc = ReadIDCofRecord(type, i);
      SCOPED_TRACE("Type-" + std::to_string(type) + " IDC " + std::to_string(idc));
      const uint8_t *bytes = ReadRecordBinaryField(type, idc);
      // A record with no binary field gives empty data, and the oracle is handed nothing.
      const std::string data(reinterpret_cast<const char *>(bytes), bytes ? static_cast<size_t>(ReadSizeOfRecordBinaryField(type, idc)) : 0);
      // The compression code is in field 9 for Type-7, field 4 for Type-8, field 8 for Types 3 to
      // 6 and field 11 for the tagged types.
      const std::string code = ReadRecordTxtField(type, idc, type == 7 ? 9 : type == 8 ? 4 : type <= 6 ? 8 : 11, nullptr);
      const Kind kind = KindOf(type, code);
      const Planes expected = Oracle(type, idc, kind, data);
      const Picture picture = Export(type, idc);
      ASSERT_TRUE(picture.ok) << LastError();
      EXPECT_EQ(picture.planes.width, expected.width);
      EXPECT_EQ(picture.planes.height, expected.height);
      EXPECT_TRUE(picture.planes == expected);
      // Only records the oracle can decode count as compared, and each of them must have decoded
      // to a nonzero width.
      if (kind != Kind::Refused) {
        EXPECT_GT(expected.width, 0) << "the oracle decoded nothing";
        ++compared;
      }
    }
  }
  // type-1.an2 is exempt from the check; every other sample must give at least one compared
  // record.
  if (std::string(GetParam().file) != "type-1.an2") {
    EXPECT_GT(compared, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Traditional, SampleOracles,
                         testing::Values(Sample{"all-supported-types.an2", -1}, Sample{"latent_with_minutiae.lffs", -1},
                                         Sample{"nist-type-14-tpcard.eft", 0}, Sample{"nist-type-14-tpcard.eft", 1},
                                         Sample{"nist-type-14-tpcard.eft", 2}, Sample{"nist-type-4-14-flats.eft", -1},
                                         Sample{"type-1.an2", -1}, Sample{"type-9-10-14.an2", -1}),
                         [](const testing::TestParamInfo<Sample> &info) {
                           // Every character that is not a letter or digit becomes an underscore,
                           // so "nist-type-14-tpcard.eft" with part 1 is named
                           // "nist_type_14_tpcard_eft_part1".
                           std::string name = info.param.file;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return info.param.part < 0 ? name : name + "_part" + std::to_string(info.param.part);
                         });

}  // namespace

// Inserted JPEG and JPEG 2000 data is measured as it is drawn, in both encodings: a stream that djpeg or
// opj_decompress decodes is probed at the size of the picture drawn, which equals the tool's; a stream whose
// tables, sampling factors, scan parameters, colour conversion, palette mapping or channel definitions the
// decoder refuses is measured as every refused stream of its format is (JPEG keeps the host's width and
// height, JPEG 2000 gives 0 and 0) and draws the empty picture.
#include <unistd.h>

#include <utility>

#include "common/image_makers.h"
#include "common/lossless_jpeg.h"
#include "render_fixtures.h"

using namespace rendertest;

namespace {

constexpr int32_t kHostWidth = 500, kHostHeight = 400;
const std::string kDjpeg = "/usr/bin/djpeg -pnm -outfile \"$1\" \"$0\"";
// djpeg's picture also where it warned (status 2), as where the data ends before its end-of-image marker.
const std::string kDjpegWarning = kDjpeg + "; test $? -ne 1";
const std::string kOpjDecompress = "/usr/bin/opj_decompress -i \"$0\" -o \"$1\"";

// What the data's insertion measured and what its record then draws, in one encoding.
struct Inserted {
  std::string width, height, message;
  Picture picture;
};

Inserted InsertAndDraw(int xml, const ImageBytes &data, const char *compression) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, xml);
  Inserted out;
  if (CreateNewNISTFile() != 1) return out;
  SetCorvaneTryToDecodeBinaryField(1);
  const int32_t idc = InsertRecordBinaryFieldFromMemory(14, -1, data.data(), static_cast<int32_t>(data.size()),
                                                        compression, -1, kHostWidth, kHostHeight);
  out.message = LastError();
  out.width = Text(ReadRecordTxtField(14, idc, 6, ""));
  out.height = Text(ReadRecordTxtField(14, idc, 7, ""));
  out.picture = Export(14, idc);
  SetAnsiNistItlVersion(2000, 0);
  return out;
}

// The tool's picture of each stream, in one run of the shell; width 0 where the tool refuses it. The command
// takes the input file as $0 and the output file as $1.
std::vector<Planes> Decoded(const std::string &command, const char *extension, const std::vector<ImageBytes> &streams) {
  TempDir dir;
  std::string script;
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string in = dir.File(std::to_string(i) + extension), out = dir.File(std::to_string(i) + ".pnm");
    if (!WriteBytes(in, streams[i].data(), streams[i].size())) return {};
    script += "sh -c '" + command + "' '" + in + "' '" + out + "' || rm -f '" + out + "'\n";
  }
  std::system(("(\n" + script + ") >/dev/null 2>&1").c_str());
  std::vector<Planes> decoded;
  for (size_t i = 0; i < streams.size(); ++i) decoded.push_back(ReadPnm(dir.File(std::to_string(i) + ".pnm")));
  return decoded;
}

// Each case is inserted in both encodings. Drawn: probed at the tool's size, drawn as the tool decodes it.
// Refused by the tool: measured as `refused`, drawn empty.
void ExpectMeasuredAsDrawn(const std::string &what, const ImageBytes &data, const char *compression,
                           const Planes &tool, const std::pair<int, int> &refused) {
  for (int xml : {0, 1}) {
    SCOPED_TRACE(what + (xml ? " (XML)" : " (traditional)"));
    const Inserted in = InsertAndDraw(xml, data, compression);
    EXPECT_EQ(in.message, kOk);
    ASSERT_TRUE(in.picture.ok);
    if (tool.width > 0) {
      EXPECT_EQ(in.width, std::to_string(tool.width));
      EXPECT_EQ(in.height, std::to_string(tool.height));
      EXPECT_TRUE(in.picture.planes == tool) << "drawn " << in.picture.planes.width << "x" << in.picture.planes.height;
    } else {
      EXPECT_EQ(in.width, std::to_string(refused.first));
      EXPECT_EQ(in.height, std::to_string(refused.second));
      EXPECT_EQ(in.picture.planes, Planes{});
    }
  }
}

// ---- JPEG ----

// A 40 x 24 JPEG of three components (Y sampled 2 x 2, Cb and Cr 1 x 1), or of one; progressive when asked.
ImageBytes MakeTestJpeg(int components, bool progressive) {
  return MakeJpeg(40, 24, progressive ? JpegCoding::HuffmanProgressive : JpegCoding::Huffman, components);
}

// Offsets of the marker segments of `jpeg` with this marker (0xC0, 0xDA, ...), in order; entropy-coded data is
// stepped over.
std::vector<size_t> Segments(const ImageBytes &jpeg, uint8_t marker) {
  std::vector<size_t> found;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t m = jpeg[at + 1];
    if (m == 0xD9) break;
    if (m == marker) found.push_back(at);
    at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    if (m != 0xDA) continue;
    while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
      ++at;
  }
  return found;
}

// The bytes with segment [at, at + length) removed.
ImageBytes Without(ImageBytes bytes, size_t at, size_t length) {
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
  return bytes;
}

// A copy of the stream with one byte changed.
ImageBytes With(ImageBytes bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// The three-component stream as a stream of two: the frame and the scan lose their last component.
ImageBytes TwoComponents(const ImageBytes &colour) {
  const size_t sof = Segments(colour, 0xC0).at(0), sos = Segments(colour, 0xDA).at(0);
  ImageBytes two = Without(colour, sos + 9, 2);  // the scan's third component selector
  two[sos + 3] = 10;
  two[sos + 4] = 2;
  two = Without(two, sof + 16, 3);  // the frame's third component
  two[sof + 3] = 14;
  two[sof + 9] = 2;
  return two;
}

// Without its Huffman tables: libjpeg then takes the standard ones, which are the tables the stream was coded
// with.
ImageBytes WithoutHuffmanTables(ImageBytes jpeg) {
  for (std::vector<size_t> dht = Segments(jpeg, 0xC4); !dht.empty(); dht = Segments(jpeg, 0xC4))
    jpeg = Without(jpeg, dht[0], 2 + (size_t{jpeg[dht[0] + 2]} << 8 | jpeg[dht[0] + 3]));
  return jpeg;
}

}  // namespace

TEST(ProbedAsDrawn, JpegRefusedBeforeDrawingIsRefusedWhenInserted) {
  if (access("/usr/bin/djpeg", X_OK) != 0) GTEST_SKIP() << "djpeg absent";
  const ImageBytes colour = MakeTestJpeg(3, false), grey = MakeTestJpeg(1, false), progressive = MakeTestJpeg(3, true);
  const size_t sof = Segments(colour, 0xC0).at(0), sos = Segments(colour, 0xDA).at(0);
  // Frame components at sof + 10: (id, sampling, quantisation table) x 3. Scan components at sos + 5: (id, tables).
  const std::vector<size_t> scans = Segments(progressive, 0xDA);
  ASSERT_GE(scans.size(), 4u);
  const size_t dcScan = scans[0], acScan = scans[1];  // 3 components; then 1 component: Ss, Se, AhAl at +7
  ASSERT_EQ(progressive[dcScan + 4], 3);
  ASSERT_EQ(progressive[acScan + 4], 1);
  ASSERT_NE(progressive[acScan + 8], 0);  // an AC scan

  const struct Case {
    std::string what;
    ImageBytes data;
  } cases[] = {
      {"baseline, three components", colour},
      {"baseline, grey", grey},
      {"progressive, three components", progressive},
      {"grey, no Huffman tables (the standard ones)", WithoutHuffmanTables(grey)},
      {"a component names quantisation table 3, undefined", With(colour, sof + 15, 3)},
      {"a component names quantisation table 2, undefined", With(colour, sof + 18, 2)},
      {"a scan names Huffman tables 2, undefined", With(colour, sos + 8, 0x22)},
      {"a later progressive scan names AC table 3, undefined", With(progressive, acScan + 6, 0x03)},
      {"Cb sampled 3 x 1 beside Y 2 x 2", With(colour, sof + 14, 0x31)},
      {"Y sampled 3 x 2, Cb 2 x 1", With(With(colour, sof + 11, 0x32), sof + 14, 0x21)},
      {"first progressive scan: DC with Se 5", With(progressive, dcScan + 12, 5)},
      {"later progressive scan: Se 70", With(progressive, acScan + 8, 70)},
      {"later progressive scan: Ss after Se", With(progressive, acScan + 7, 63)},
      {"two components, no colour conversion", TwoComponents(colour)},
  };
  std::vector<ImageBytes> streams;
  for (const Case &c : cases) streams.push_back(c.data);
  const std::vector<Planes> tool = Decoded(kDjpeg, ".jpg", streams);
  ASSERT_EQ(tool.size(), streams.size());
  int refused = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    refused += tool[i].width == 0;
    ExpectMeasuredAsDrawn(cases[i].what, streams[i], "JPEGB", tool[i], {kHostWidth, kHostHeight});
  }
  EXPECT_EQ(refused, 10);  // every mutated stream is one djpeg refuses
}

namespace {

// The stream without its last `count` bytes.
ImageBytes Cut(ImageBytes bytes, size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

ImageBytes Joined(ImageBytes bytes, const std::string &tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The planes a lossless stream of 8-bit `p` draws: one component grey, three as red, green and blue.
Planes SourcePlanes(const ljpegtest::Picture &p) {
  Planes out{p.width, p.height, {}, {}, {}};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int last = p.components - 1;
      out.r.push_back(static_cast<uint8_t>(p.at(x, y, 0)));
      out.g.push_back(static_cast<uint8_t>(p.at(x, y, last > 0 ? 1 : 0)));
      out.b.push_back(static_cast<uint8_t>(p.at(x, y, last)));
    }
  return out;
}

}  // namespace

// Streams whose end-of-image marker is missing, cut to its FF, or followed by other bytes. A sequential one whose
// rows are all decoded is drawn and measured as djpeg draws it (lossless JPEG, which djpeg refuses, as its source
// picture); a progressive one whose marker is missing may lack later scans and is refused, as is a stream cut
// before its last row or scan. Refused after its first row (one scan, or lossless), a stream keeps the size its
// header states; one of several scans, which libjpeg-turbo reads whole before its first row, keeps the host's.
TEST(ProbedAsDrawn, JpegWithoutItsEndMarkerIsDrawnWhenEveryRowIsDecoded) {
  if (access("/usr/bin/djpeg", X_OK) != 0) GTEST_SKIP() << "djpeg absent";
  const ImageBytes grey = MakeTestJpeg(1, false), colour = MakeTestJpeg(3, false),
                   restarts = MakeJpeg(40, 24, JpegCoding::Huffman, 3, 1),
                   scanEach = MakeJpeg(40, 24, JpegCoding::HuffmanScanEach, 3), progressive = MakeTestJpeg(3, true);
  const ljpegtest::Picture greySource = ljpegtest::MakePicture(40, 24, 1, 8, 7),
                           rgbSource = ljpegtest::MakePicture(40, 24, 3, 8, 8);
  const ImageBytes lossless = ljpegtest::Encode(greySource, {1, 0, 0, true}),
                   losslessRestarts = ljpegtest::Encode(greySource, {4, 0, 2 * 40, true}),
                   losslessScanEach = ljpegtest::Encode(rgbSource, {1, 0, 0, false});
  for (const ImageBytes *s : {&grey, &colour, &restarts, &scanEach, &progressive, &lossless, &losslessRestarts,
                              &losslessScanEach})
    ASSERT_EQ(Cut(*s, 0).back(), 0xD9);
  ASSERT_EQ(Segments(restarts, 0xDD).size(), 1u);
  ASSERT_EQ(Segments(scanEach, 0xDA).size(), 3u);
  // The last restart marker of each stream with restarts, and the second scan of each stream of a scan each.
  const auto lastRestart = [](const ImageBytes &s) {
    size_t at = s.size() - 2;
    while (at > 0 && !(s[at] == 0xFF && s[at + 1] >= 0xD0 && s[at + 1] <= 0xD7)) --at;
    return at;
  };
  const size_t secondScan = Segments(scanEach, 0xDA).at(1);
  size_t losslessSecondScan = 0;
  for (size_t at = 2, seen = 0; at + 1 < losslessScanEach.size() && !losslessSecondScan; ++at)
    if (losslessScanEach[at] == 0xFF && losslessScanEach[at + 1] == 0xDA && ++seen == 2) losslessSecondScan = at;
  ASSERT_GT(losslessSecondScan, 0u);

  const std::string junk = std::string("\x00junk\xFF\xD8\xFF", 8);
  enum Expect { kAsDjpeg, kAsSource, kRefused, kRefusedSized };
  struct Case {
    std::string what;
    ImageBytes data;
    Expect expect;
    const ljpegtest::Picture *source;
  };
  std::vector<Case> cases;
  const struct Stream {
    const char *name;
    const ImageBytes &data;
    bool progressive;
    bool readWhole;  // before its first row, by libjpeg-turbo: a stream of several scans
    const ljpegtest::Picture *source;  // lossless
  } streams[] = {{"baseline grey", grey, false, false, nullptr},
                 {"baseline colour", colour, false, false, nullptr},
                 {"baseline colour, restart markers", restarts, false, false, nullptr},
                 {"sequential colour, a scan each", scanEach, false, true, nullptr},
                 {"progressive colour", progressive, true, true, nullptr},
                 {"lossless grey", lossless, false, false, &greySource},
                 {"lossless grey, restart markers", losslessRestarts, false, false, &greySource},
                 {"lossless colour, a scan each", losslessScanEach, false, false, &rgbSource}};
  for (const Stream &s : streams) {
    const Expect drawn = s.source ? kAsSource : kAsDjpeg;
    const std::string name = s.name;
    cases.push_back({name + ", whole", s.data, drawn, s.source});
    cases.push_back({name + ", junk after its end marker", Joined(s.data, junk), drawn, s.source});
    cases.push_back({name + ", end marker missing", Cut(s.data, 2), s.progressive ? kRefused : drawn, s.source});
    cases.push_back({name + ", end marker cut to FF", Cut(s.data, 1), s.progressive ? kRefused : drawn, s.source});
    cases.push_back({name + ", end marker missing, junk", Joined(Cut(s.data, 2), "junk"),
                     s.progressive ? kRefused : drawn, s.source});
    cases.push_back({name + ", cut inside its last row", Cut(s.data, 12), s.readWhole ? kRefused : kRefusedSized,
                     s.source});
  }
  cases.push_back({"baseline colour, cut before its last restart marker",
                   ImageBytes(restarts.begin(), restarts.begin() + static_cast<std::ptrdiff_t>(lastRestart(restarts))),
                   kRefusedSized, nullptr});
  cases.push_back({"lossless grey, cut before its last restart marker",
                   ImageBytes(losslessRestarts.begin(),
                              losslessRestarts.begin() + static_cast<std::ptrdiff_t>(lastRestart(losslessRestarts))),
                   kRefusedSized, nullptr});
  cases.push_back({"sequential colour, cut after its first scan",
                   ImageBytes(scanEach.begin(), scanEach.begin() + static_cast<std::ptrdiff_t>(secondScan)), kRefused,
                   nullptr});
  cases.push_back({"lossless colour, cut after its first scan",
                   ImageBytes(losslessScanEach.begin(),
                              losslessScanEach.begin() + static_cast<std::ptrdiff_t>(losslessSecondScan)),
                   kRefusedSized, nullptr});

  std::vector<ImageBytes> data;
  for (const Case &c : cases) data.push_back(c.data);
  const std::vector<Planes> tool = Decoded(kDjpegWarning, ".jpg", data);
  ASSERT_EQ(tool.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    const bool lossless = c.source || c.what.rfind("lossless", 0) == 0;
    if (c.expect == kAsDjpeg) {
      ASSERT_EQ(tool[i].width, 40) << c.what;  // djpeg draws every sequential case
    }
    const Planes drawn = c.expect == kAsDjpeg ? tool[i] : c.expect == kAsSource ? SourcePlanes(*c.source) : Planes{};
    const std::pair<int, int> refused =
        c.expect == kRefusedSized ? std::pair{40, 24} : std::pair{kHostWidth, kHostHeight};
    ExpectMeasuredAsDrawn(c.what, c.data, lossless ? "JPEGL" : "JPEGB", drawn, refused);
  }
}

// ---- JPEG 2000 ----

namespace {

std::string Box(const char *type, const std::string &payload) {
  return BigEndian(8 + payload.size(), 4) + type + payload;
}

struct Mapping {
  int component, type, column;
};
struct Definition {
  int channel, type, association;
};

// A JP2 file around a 40 x 24 code stream of one component (or `components`): colour box `space` (16 sRGB, 17
// grey), then, when `palette`, a 256-entry palette of three 8-bit columns, the component mapping `cmap` (when
// not empty) and the channel definitions `cdef` (when not empty).
ImageBytes Jp2(int space, bool palette, const std::vector<Mapping> &cmap, const std::vector<Definition> &cdef,
               int components = 1) {
  const ImageBytes code = MakeJpeg2000(40, 24, OPJ_CODEC_J2K, 0, components);
  std::string header = Box("ihdr", BigEndian(24, 4) + BigEndian(40, 4) + BigEndian(static_cast<uint64_t>(components), 2) +
                                       std::string{7, 7, 0, 0});
  header += Box("colr", std::string{1, 0, 0} + BigEndian(static_cast<uint64_t>(space), 4));
  if (palette) {
    std::string p = BigEndian(256, 2) + std::string{3, 7, 7, 7};
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k) p += static_cast<char>((i * (k + 1) + 40 * k) & 0xFF);
    header += Box("pclr", p);
  }
  if (!cmap.empty()) {
    std::string m;
    for (const Mapping &e : cmap) m += BigEndian(static_cast<uint64_t>(e.component), 2) + static_cast<char>(e.type) + static_cast<char>(e.column);
    header += Box("cmap", m);
  }
  if (!cdef.empty()) {
    std::string d = BigEndian(cdef.size(), 2);
    for (const Definition &e : cdef)
      d += BigEndian(static_cast<uint64_t>(e.channel), 2) + BigEndian(static_cast<uint64_t>(e.type), 2) +
           BigEndian(static_cast<uint64_t>(e.association), 2);
    header += Box("cdef", d);
  }
  const std::string file = BigEndian(12, 4) + "jP  \r\n\x87\n" + Box("ftyp", std::string("jp2 ") + BigEndian(0, 4) + "jp2 ") +
                           Box("jp2h", header) + Box("jp2c", std::string(code.begin(), code.end()));
  return ImageBytes(file.begin(), file.end());
}

const std::vector<Mapping> kMapped = {{0, 1, 0}, {0, 1, 1}, {0, 1, 2}};
const std::vector<Definition> kDefined = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}};

}  // namespace

TEST(ProbedAsDrawn, Jp2ColourBoxesRefusedAfterDecodingAreRefusedWhenInserted) {
  if (access("/usr/bin/opj_decompress", X_OK) != 0) GTEST_SKIP() << "opj_decompress absent";
  const struct Case {
    std::string what;
    ImageBytes data;
  } cases[] = {
      {"grey", Jp2(17, false, {}, {})},
      {"palette", Jp2(16, true, kMapped, {})},
      {"palette with its channels defined", Jp2(16, true, kMapped, kDefined)},
      {"palette, first channel used directly", Jp2(16, true, {{0, 0, 0}, {0, 1, 1}, {0, 1, 2}}, {})},
      {"palette, channels defined in reverse", Jp2(16, true, kMapped, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}})},
      {"mapping names component 1 of 1", Jp2(16, true, {{1, 1, 0}, {0, 1, 1}, {0, 1, 2}}, {})},
      {"mapping names component 5 of 1", Jp2(16, true, {{0, 1, 0}, {0, 1, 1}, {5, 1, 2}}, {})},
      {"direct use naming palette column 1", Jp2(16, true, {{0, 1, 0}, {0, 0, 1}, {0, 1, 2}}, {})},
      {"mapping type 2", Jp2(16, true, {{0, 2, 0}, {0, 1, 1}, {0, 1, 2}}, {})},
      {"palette columns mapped out of place", Jp2(16, true, {{0, 1, 1}, {0, 1, 0}, {0, 1, 2}}, {})},
      {"palette column mapped twice", Jp2(16, true, {{0, 1, 0}, {0, 1, 0}, {0, 1, 2}}, {})},
      {"definitions of two channels of three", Jp2(16, true, kMapped, {{0, 0, 1}, {1, 0, 2}})},
      {"definition of channel 7", Jp2(16, true, kMapped, {{0, 0, 1}, {1, 0, 2}, {7, 0, 3}})},
      {"definition associated with colour 9", Jp2(16, true, kMapped, {{0, 0, 1}, {1, 0, 2}, {2, 0, 9}})},
      {"grey, definition of channel 1 of 1", Jp2(17, false, {}, {{0, 0, 1}, {1, 0, 0}})},
  };
  // A palette without its component mapping is dropped, by OpenJPEG and its tool alike: one grey component,
  // which a file whose colour box says sRGB does not draw. It is measured as refused, before decoding.
  const ImageBytes unmapped = Jp2(16, true, {}, {});
  std::vector<ImageBytes> streams;
  for (const Case &c : cases) streams.push_back(c.data);
  streams.push_back(unmapped);
  const std::vector<Planes> tool = Decoded(kOpjDecompress, ".jp2", streams);
  ASSERT_EQ(tool.size(), streams.size());
  int refused = 0;
  for (size_t i = 0; i + 1 < streams.size(); ++i) {
    refused += tool[i].width == 0;
    ExpectMeasuredAsDrawn(cases[i].what, streams[i], "JP2", tool[i], {0, 0});
  }
  EXPECT_EQ(refused, 10);  // every mutated file is one opj_decompress refuses

  ASSERT_EQ(tool.back().width, 40);
  ASSERT_EQ(tool.back().r, tool.back().b);  // grey
  ExpectMeasuredAsDrawn("sRGB palette without mapping", unmapped, "JP2", Planes{}, {0, 0});
}

// A JP2 file whose colour box names grey over three components draws the first grey, at its size; opj_decompress
// writes it in colour, its red the first component.
TEST(ProbedAsDrawn, Jp2GreyColourBoxOverThreeComponentsDrawsTheFirst) {
  if (access("/usr/bin/opj_decompress", X_OK) != 0) GTEST_SKIP() << "opj_decompress absent";
  const ImageBytes file = Jp2(17, false, {}, {}, 3);
  const std::vector<Planes> tool = Decoded(kOpjDecompress, ".jp2", {file});
  ASSERT_EQ(tool.size(), 1u);
  ASSERT_EQ(tool[0].width, 40);
  ASSERT_NE(tool[0].r, tool[0].g);  // in colour
  ExpectMeasuredAsDrawn("grey over three components", file, "JP2", GreyPlanes(40, 24, tool[0].r), {0, 0});
}

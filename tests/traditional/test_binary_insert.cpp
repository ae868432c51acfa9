// Image data inserted from memory and from files: width and height probed from the data's header, the data
// stored byte for byte, and every refusal leaving the transaction's bytes as they were.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/image_makers.h"
#include "common/lossless_jpeg.h"
#include "traditional/edit_helpers.h"

using namespace nisttest;

namespace {

// The header items that insertion sets, read from the bytes of the record written.
struct Header {
  int width = -1, height = -1, compression = -1;
  std::string data;  // the bytes after the header
};

struct HeaderPlace {
  size_t size, width, height, compression;
};
HeaderPlace PlaceOf(int type) {
  if (type == 7) return {33, 28, 30, 32};
  if (type == 8) return {12, 8, 10, 6};
  return {18, 13, 15, 17};
}

int Number(const std::string &b, size_t at, int bytes) {
  int v = 0;
  for (int i = 0; i < bytes; ++i) v = v * 256 + static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The record of `type` listed with `idc`, found by an independent walk of the transaction's bytes.
std::optional<Header> WrittenHeader(int type, int idc) {
  const std::string b = HeldBytes();
  const Walked w = Walk(b);
  EXPECT_TRUE(w.problems.empty()) << w.problems.front();
  for (const WalkedRecord &r : w.records) {
    if (r.type != type || r.idc != std::to_string(idc)) continue;
    const HeaderPlace p = PlaceOf(type);
    if (r.end - r.begin < p.size) return std::nullopt;
    Header h;
    h.width = Number(b, r.begin + p.width, 2);
    h.height = Number(b, r.begin + p.height, 2);
    h.compression = Number(b, r.begin + p.compression, 1);
    h.data = b.substr(r.begin + p.size, r.end - r.begin - p.size);
    return h;
  }
  return std::nullopt;
}

std::string BinaryField(int type, int idc) {
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(size)) : std::string("<nil>");
}

std::string AsText(const ImageBytes &b) { return std::string(b.begin(), b.end()); }

int32_t FromMemory(int type, const ImageBytes &data, const char *name, int code, int width = 500, int height = 400) {
  return InsertRecordBinaryFieldFromMemory(type, -1, data.data(), static_cast<int32_t>(data.size()), name, code, width,
                                           height);
}

std::optional<ImageBytes> SampleWsq() {
  if (!HaveTestData("wsq/fp.wsq")) return std::nullopt;
  return ReadFile(TestData("wsq/fp.wsq"));  // 320 x 480
}

struct Image {
  const char *what;
  ImageBytes bytes;
  const char *name;
  int code;
  int width, height;
  const char *extension;
};

std::vector<Image> Images() {
  std::vector<Image> images = {
      {"JPEG", MakeJpeg(37, 21), "JPEGB", 2, 37, 21, ".jpg"},
      {"JPEG 2000 file", MakeJpeg2000(41, 23), "JP2", 4, 41, 23, ".jp2"},
      {"JPEG 2000 code stream", MakeJpeg2000(43, 19, OPJ_CODEC_J2K), "JP2L", 5, 43, 19, ".jp2"},
      {"PNG", MakePng(29, 31), "PNG", 6, 29, 31, ".png"},
  };
  if (auto wsq = SampleWsq()) images.push_back({"WSQ", *wsq, "WSQ20", 1, 320, 480, ".wsq"});
  // Lossless JPEG from dcmtk: an empty stream (dcmtk missing) fails every probe of it.
  images.push_back({"lossless JPEG", ljpegtest::DcmtkEncode(ljpegtest::MakePicture(47, 13, 1, 16), 6, 0), "JPEGL", 3,
                    47, 13, ".jpg"});
  return images;
}

const std::string kBadSize = "Error: malloc for buffer_new failed";
const std::string kUnknownCompression = "Error: grayscale compression algorithm is unknown";
const std::string kNoFileName = "Error: no file name was given. Unable to read file.";
const std::string kBiLevelCodes =
    "Error: Type-5 record takes the compression code 0 (none) or 1 (Group 4); with the code -1 only the name NONE";

class BinaryInsert : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    ASSERT_EQ(CreateNewNISTFile(), 1);
  }
  // Calls `call` in report mode 1 and checks that it refused with `message` and changed no byte.
  template <class Call>
  void ExpectRefused(Call &&call, const std::string &message, const std::string &what) {
    const std::string before = HeldBytes();
    const Reported r = Report(call);
    EXPECT_EQ(r.result, 0) << what;
    EXPECT_EQ(r.stderrText, message + "\n") << what;
    EXPECT_EQ(r.lastError, message) << what;
    EXPECT_EQ(HeldBytes(), before) << what;
  }
};

}  // namespace

TEST_F(BinaryInsert, ProbesTheSizeOfEachFormatFromMemory) {
  for (const Image &img : Images()) {
    for (int type : {3, 4, 7}) {
      SCOPED_TRACE(std::string(img.what) + " into Type-" + std::to_string(type));
      // By code with no name, and by name with code -1: the header holds the code the name stands for.
      for (const auto &[name, code, stored] : {std::tuple<const char *, int, int>{nullptr, img.code, img.code},
                                               std::tuple<const char *, int, int>{img.name, -1, img.code}}) {
        const int32_t idc = FromMemory(type, img.bytes, name, code);
        ASSERT_EQ(LastError(), kOk);
        const std::optional<Header> h = WrittenHeader(type, idc);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->width, img.width);
        EXPECT_EQ(h->height, img.height);
        EXPECT_EQ(h->compression, stored);
        EXPECT_EQ(h->data, AsText(img.bytes));
        EXPECT_EQ(BinaryField(type, idc), AsText(img.bytes));
      }
    }
    // Bi-level and signature records are never probed: the caller's size stands.
    for (int type : {5, 6, 8}) {
      SCOPED_TRACE(std::string(img.what) + " into Type-" + std::to_string(type));
      const int32_t idc = FromMemory(type, img.bytes, nullptr, 0, 500, 400);
      const std::optional<Header> h = WrittenHeader(type, idc);
      ASSERT_TRUE(h);
      EXPECT_EQ(h->width, 500);
      EXPECT_EQ(h->height, 400);
      EXPECT_EQ(BinaryField(type, idc), AsText(img.bytes));
    }
  }
}

// Tagged image records take the probed size as fields 6 and 7 and the caller's compression name as field 11.
TEST_F(BinaryInsert, TaggedImageRecordsTakeTheProbedSizeFromMemoryAndFromFiles) {
  TempDir dir;
  for (const Image &img : Images()) {
    for (int type : {10, 14, 17, 99}) {
      SCOPED_TRACE(std::string(img.what) + " into Type-" + std::to_string(type));
      const int32_t fromMemory = FromMemory(type, img.bytes, img.name, -1);
      ASSERT_EQ(LastError(), kOk);
      const std::string path = dir / (std::string("image") + img.extension);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char *>(img.bytes.data()), static_cast<std::streamsize>(img.bytes.size()));
      const int32_t fromFile = InsertRecordBinaryFieldFromFile(type, -1, path.c_str());
      ASSERT_EQ(LastError(), kOk);
      // A Type-99 record holds its data alone: its fields 6, 7 and 11 are no line lengths or compression.
      const bool sized = type != 99;
      for (const int32_t idc : {fromMemory, fromFile}) {
        EXPECT_EQ(FieldText(type, idc, 6), sized ? std::to_string(img.width) : "");
        EXPECT_EQ(FieldText(type, idc, 7), sized ? std::to_string(img.height) : "");
        EXPECT_EQ(BinaryField(type, idc), AsText(img.bytes));
      }
      EXPECT_EQ(FieldText(type, fromMemory, 11), sized ? img.name : "");
    }
  }
  const Walked w = Walk(HeldBytes());
  EXPECT_TRUE(w.problems.empty()) << w.problems.front();
}

TEST_F(BinaryInsert, FilesTakeTheirCompressionFromTheExtension) {
  TempDir dir;
  auto write = [&](const std::string &name, const ImageBytes &bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    return dir / name;
  };
  const ImageBytes jpeg = MakeJpeg(37, 21);
  struct Case {
    std::string file;
    ImageBytes bytes;
    int code, width, height;
  };
  std::vector<Case> cases = {
      {"a.jpg", jpeg, 2, 37, 21},
      {"b.JPEG", jpeg, 2, 37, 21},  // the extension is compared in lower case
      {"c.jp2", MakeJpeg2000(41, 23), 4, 41, 23},
      {"d.Png", MakePng(29, 31), 6, 29, 31},
      {"e.bmp", jpeg, 0, 0, 0},  // no compression: nothing probed, no size given
      {"noextension", jpeg, 0, 0, 0},
      {"dotted.dir/f", jpeg, 0, 0, 0},  // a full stop in a folder name is no extension
  };
  if (auto wsq = SampleWsq()) cases.push_back({"g.WSQ", *wsq, 1, 320, 480});
  std::filesystem::create_directory(dir / "dotted.dir");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = write(c.file, c.bytes);
    const int32_t idc = InsertRecordBinaryFieldFromFile(4, -1, path.c_str());
    if (!c.bytes.empty()) {
      ASSERT_EQ(LastError(), kOk);
    }
    const std::optional<Header> h = WrittenHeader(4, idc);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->compression, c.code);
    EXPECT_EQ(h->width, c.width);
    EXPECT_EQ(h->height, c.height);
    EXPECT_EQ(h->data, AsText(c.bytes));
  }
  // A file always gives no size to the records that are not probed.
  const int32_t idc = InsertRecordBinaryFieldFromFile(6, -1, write("h.bin", jpeg).c_str());
  const std::optional<Header> h = WrittenHeader(6, idc);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->width, 0);
  EXPECT_EQ(h->height, 0);
}

TEST_F(BinaryInsert, ProbingOffGivesNoSizeExceptToUnprobedTypes) {
  const ImageBytes jpeg = MakeJpeg(37, 21);
  SetCorvaneTryToDecodeBinaryField(0);
  int32_t idc = FromMemory(3, jpeg, nullptr, 2, 500, 400);
  std::optional<Header> h = WrittenHeader(3, idc);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->width, 0);
  EXPECT_EQ(h->height, 0);
  // Each insertion decodes the transaction again, which turns probing back on.
  SetCorvaneTryToDecodeBinaryField(0);
  idc = FromMemory(6, jpeg, nullptr, 1, 500, 400);
  h = WrittenHeader(6, idc);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->width, 500);
  EXPECT_EQ(h->height, 400);
  // Unprobed, an unknown code is refused all the same.
  SetCorvaneTryToDecodeBinaryField(0);
  ExpectRefused([&] { return FromMemory(4, jpeg, nullptr, 7, 500, 400); }, kUnknownCompression, "code 7");
}

TEST_F(BinaryInsert, AHeaderThatCannotBeReadGivesThePartsFallback) {
  const ImageBytes garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', 1, 2, 3, 4, 5, 6, 7, 8,
                              9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21, 22, 23, 24, 25, 26};
  // JPEG over the pixel cap: a frame header stating 60000 x 60000.
  ImageBytes hugeJpeg = MakeJpeg(16, 16);
  ASSERT_TRUE(StateJpegSize(hugeJpeg, 60000, 60000));
  // A JPEG 2000 code stream whose SIZ states 65536 x 65536.
  ImageBytes hugeJ2k = MakeJpeg2000(16, 16, OPJ_CODEC_J2K);
  PutBigEndian(hugeJ2k, 8, 0x10000, 4);
  PutBigEndian(hugeJ2k, 12, 0x10000, 4);
  struct Case {
    const char *what;
    ImageBytes bytes;
    const char *name;
    int width, height;
  } cases[] = {
      {"JPEG that does not load", garbage, "JPEGB", 500, 400},
      {"lossless JPEG that does not load", garbage, "JPEGL", 500, 400},
      {"JPEG above the pixel cap", hugeJpeg, "JPEGB", 500, 400},
      {"PNG that does not load", garbage, "PNG", 500, 400},
      {"JPEG 2000 that cannot be read", garbage, "JP2", 0, 0},
      {"JPEG 2000 above the pixel cap", hugeJ2k, "JP2", 0, 0},
      {"WSQ key on JPEG data", MakeJpeg(16, 16), "WSQ", 0, 0},
      {"uncompressed", garbage, "NONE", 500, 400},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t idc = FromMemory(4, c.bytes, c.name, -1, 500, 400);
    ASSERT_EQ(LastError(), kOk);
    const std::optional<Header> h = WrittenHeader(4, idc);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->width, c.width);
    EXPECT_EQ(h->height, c.height);
    EXPECT_EQ(h->data, AsText(c.bytes));
  }
}

// The records written here hold their header only, which the reader reports when it reads them back; the bytes
// written are what is checked.
TEST_F(BinaryInsert, NoDataWritesARecordWithoutImage) {
  // Nil data: no code, no size, whatever the caller gave.
  int32_t idc = InsertRecordBinaryFieldFromMemory(3, -1, nullptr, 1234, nullptr, 2, 500, 400);
  std::optional<Header> h = WrittenHeader(3, idc);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->compression, 0);
  EXPECT_EQ(h->width, 0);
  EXPECT_EQ(h->height, 0);
  EXPECT_EQ(h->data, "");
  // No file name is refused for every type.
  for (const char *name : {static_cast<const char *>(nullptr), ""})
    ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(7, -1, name); }, kNoFileName, "no file name");
}

TEST_F(BinaryInsert, RefusedRecordTypesChangeNothing) {
  const ImageBytes jpeg = MakeJpeg(16, 16);
  TempDir dir;
  std::ofstream(dir / "a.jpg", std::ios::binary).write(reinterpret_cast<const char *>(jpeg.data()),
                                                       static_cast<std::streamsize>(jpeg.size()));
  struct Case {
    int type;
    std::string message;
  } cases[] = {
      {1, "Error: Type-1 cannot contain binary data field"},
      {2, "Error: Type-2 cannot contain binary data field"},
      {18, "Error: Type-18 cannot contain binary data field"},
      {98, "Error: Type-98 cannot contain binary data field"},
      {23, "Error: Type-23 record is not supported"},
      {0, "Error: Type-0 record is not supported"},
      {-5, "Error: Type--5 record is not supported"},
  };
  for (const Case &c : cases) {
    ExpectRefused([&] { return FromMemory(c.type, jpeg, "JPEGB", -1); }, c.message, "memory " + std::to_string(c.type));
    ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(c.type, -1, (dir / "a.jpg").c_str()); }, c.message,
                  "file " + std::to_string(c.type));
  }
}

TEST_F(BinaryInsert, AnUnknownCompressionIsRefusedWhileProbing) {
  const ImageBytes jpeg = MakeJpeg(16, 16);
  struct Case {
    const char *name;
    int code;
  } cases[] = {{"wsq20", -1}, {"JPEG", -1}, {nullptr, -1}, {"", -1}, {"WSQ20", 7}, {nullptr, -2}};
  for (int type : {1, 3, 4, 7, 9, 14, 23})
    for (const Case &c : cases)
      ExpectRefused([&] { return FromMemory(type, jpeg, c.name, c.code); }, kUnknownCompression,
                    "Type-" + std::to_string(type) + " " + (c.name ? c.name : "<nil>") + " " + std::to_string(c.code));
}

// The header of Types 3 to 8 holds the compression code in one byte and the width and height in two each: a
// value they cannot hold is refused, never cut to its low bytes.
TEST_F(BinaryInsert, HeaderValuesTheFixedHeaderCannotHoldAreRefused) {
  const ImageBytes raw(70000, 0x80);
  const std::string unable = ".\nUnable to Insert Type";
  struct Case {
    int type;
    const char *name;
    int code, width, height;
    std::string message;
  } cases[] = {
      {4, "NONE", 0, 70000, 1, "Error: Type-4 record header item HLL takes a decimal number from 0 to 65535"},
      {4, "NONE", 0, 1, 65536, "Error: Type-4 record header item VLL takes a decimal number from 0 to 65535"},
      {7, "NONE", 0, -5, 10, "Error: Type-7 record header item HLL takes a decimal number from 0 to 65535"},
      {5, "NONE", 2, 100, 700, kBiLevelCodes},
      {8, "NONE", 0, 70000, 1, "Error: Type-8 record header item HLL takes a decimal number from 0 to 65535"},
  };
  for (const Case &c : cases)
    ExpectRefused([&] { return FromMemory(c.type, raw, c.name, c.code, c.width, c.height); },
                  c.message + unable + std::to_string(c.type) + " Record", c.message);
  // With probing off no key is read for the size: the code must still fit, and a code of -1 still needs a name
  // that stands for one.
  SetCorvaneTryToDecodeBinaryField(0);
  ExpectRefused([&] { return FromMemory(3, raw, nullptr, 256); }, kUnknownCompression, "code 256, probing off");
  SetCorvaneTryToDecodeBinaryField(0);
  ExpectRefused([&] { return FromMemory(4, raw, "GIF", -1); }, kUnknownCompression, "unknown name, probing off");
  SetCorvaneTryToDecodeBinaryField(0);
  const int32_t idc = FromMemory(4, MakePng(29, 31), "PNG", -1);
  const std::optional<Header> h = WrittenHeader(4, idc);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->compression, 6);
  EXPECT_EQ(h->width, 0);
}

TEST_F(BinaryInsert, HostileArgumentsChangeNothing) {
  const ImageBytes jpeg = MakeJpeg(16, 16);
  for (int type : {3, 4, 6, 9}) {
    ExpectRefused([&] { return InsertRecordBinaryFieldFromMemory(type, -1, jpeg.data(), -1, "JPEGB", -1, 1, 1); },
                  "Error: image data size -1 is invalid.", "size -1");
    ExpectRefused([&] { return InsertRecordBinaryFieldFromMemory(type, -1, jpeg.data(), INT_MIN, nullptr, 0, 1, 1); },
                  "Error: image data size -2147483648 is invalid.", "size INT_MIN");
  }
  TempDir dir;
  ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(4, -1, nullptr); }, kNoFileName, "nil name");
  ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(4, -1, ""); }, kNoFileName, "empty name");
  ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(10, -1, (dir / "missing.wsq").c_str()); },
                "Error: file not found. Unable to read file:\n" + (dir / "missing.wsq"), "missing file");
  ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(4, -1, dir.Path().c_str()); },
                "Error: file is a folder. Unable to read file:\n" + dir.Path(), "a folder");
  if (geteuid() != 0) {  // permissions do not bind the superuser
    const std::string locked = dir / "locked.jpg";
    std::ofstream(locked) << "x";
    chmod(locked.c_str(), 0);
    ExpectRefused([&] { return InsertRecordBinaryFieldFromFile(4, -1, locked.c_str()); },
                  "Error: file not accessible. Unable to read file:\n" + locked, "unreadable file");
  }
  // A size claiming 2 GiB - 1 bytes (mapped, never touched beyond the header probe): the record would pass the
  // transaction's size limit.
  const size_t huge = static_cast<size_t>(INT32_MAX);
  void *map = mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ExpectRefused([&] { return InsertRecordBinaryFieldFromMemory(4, -1, static_cast<const uint8_t *>(map), INT32_MAX,
                                                               "JPEGB", -1, 1, 1); },
                kBadSize, "2 GiB - 1 bytes");
  munmap(map, huge);
}

TEST_F(BinaryInsert, TruncatedImageFilesStoreWhatTheyHold) {
  // A file cut inside its image: stored as it is, the size read from what the header still tells.
  TempDir dir;
  ImageBytes png = MakePng(29, 31);
  png.resize(48);  // inside the image data
  std::ofstream(dir / "cut.png", std::ios::binary).write(reinterpret_cast<const char *>(png.data()), 48);
  const int32_t idc = InsertRecordBinaryFieldFromFile(4, -1, (dir / "cut.png").c_str());
  ASSERT_EQ(LastError(), kOk);
  const std::optional<Header> h = WrittenHeader(4, idc);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->width, 29);
  EXPECT_EQ(h->height, 31);
  EXPECT_EQ(h->data, AsText(png));
}

TEST(BinaryInsertUnloaded, NothingLoadedIsRefusedInEveryForm) {
  // A read that fails keeps what was held; a held transaction is dropped by no call, so this only runs first.
  if (ReadSizeOfNISTByteArray() != 0) GTEST_SKIP() << "a transaction is already held";
  const ImageBytes jpeg = MakeJpeg(16, 16);
  SetCorvaneErrorReportMode(0);
  EXPECT_EQ(FromMemory(4, jpeg, "JPEGB", -1), 0);
  EXPECT_EQ(LastError(), kNotLoaded);
  EXPECT_EQ(InsertRecordBinaryFieldFromFile(4, -1, "/nonexistent.jpg"), 0);
  EXPECT_EQ(LastError(), kNotLoaded);
}

// The transactions and pictures the allocation-failure sweep starts from, written to a folder: the same records
// in each encoding (every codec the renderer and the size probes take, the fixed-header Types 3 to 8 among them),
// the pictures as files of their own, and a manifest of the records' IDCs and picture sizes.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bilevel.h"
#include "common/capi_helpers.h"
#include "common/image_makers.h"
#include "common/lossless_jpeg.h"
#include "common/nist_builder.h"
#include "corvane.h"
#include "wsq.h"

namespace sweep {

using Bytes = std::vector<uint8_t>;

// A picture put into the held transactions, and given to the image calls.
struct Picture {
  std::string label;  // also the file's name in the folder
  int type;           // the record type holding it
  const char *name;   // the compression name for Types 10 and 13 to 17; nil for Types 3 to 8
  int code;           // the compression code (Types 3 to 8), -1 with a name
  Bytes data;
  int width, height;  // the picture's true size
};

inline Bytes GreyPixels(int width, int height, int seed) {
  Bytes grey;
  for (int i = 0; i < width * height; ++i) grey.push_back(static_cast<uint8_t>(30 + (i * 7 + seed) % 190));
  return grey;
}

// WSQ of a made picture, coded by the library's own codec layer (no other WSQ coder is at hand).
inline Bytes MakeWsq(int width, int height) {
  Bytes pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint8_t>(128 + 60 * ((x / 5 + y / 7) % 3 - 1)));
  unsigned char *out = nullptr;
  int size = 0;
  Bytes wsq;
  if (WSQ_encode_stream(pixels.data(), width, height, 2.25, 500, nullptr, &out, &size) >= 0 && out)
    wsq.assign(out, out + size);
  std::free(out);
  return wsq;
}

inline Bytes MakeGroup4(int width, int height) {
  Bytes px(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i * 5 % 7) < 3 ? 0 : 255;
  unsigned char *out = nullptr;
  int size = 0;
  Bytes g4;
  if (CreateNISTType8CompressedBinaryFieldfromImage(px.data(), width, height, &out, &size) == 1) g4.assign(out, out + size);
  std::free(out);
  return g4;
}

inline Bytes MakeLosslessJpeg(int width, int height) {
  return ljpegtest::Encode(ljpegtest::MakePicture(width, height, 1, 8), {});
}

// Puts a marker segment into a code stream's main header, before COD; a JP2 file's code stream box grows by it.
inline Bytes WithSegment(Bytes j2k, const Bytes &segment) {
  const size_t soc = nisttest::FindMarker(j2k, 0xFF4F), cod = nisttest::FindMarker(j2k, 0xFF52);
  if (soc == std::string::npos || cod == std::string::npos) return {};
  j2k.insert(j2k.begin() + static_cast<std::ptrdiff_t>(cod), segment.begin(), segment.end());
  if (soc >= 8) {
    const uint64_t box = (uint64_t{j2k[soc - 8]} << 24) | (uint64_t{j2k[soc - 7]} << 16) | (j2k[soc - 6] << 8) | j2k[soc - 5];
    if (box != 0) nisttest::PutBigEndian(j2k, soc - 8, box + segment.size(), 4);
  }
  return j2k;
}

// JPEG 2000 on which OpenJPEG warns and which it decodes: the coding style allows SOP markers (the stream has none),
// and with `unknown` a marker segment of a code OpenJPEG does not know in the main header, before COD.
inline Bytes WithWarnings(Bytes j2k, bool unknown) {
  const size_t cod = nisttest::FindMarker(j2k, 0xFF52);
  if (cod == std::string::npos) return {};
  j2k[cod + 4] |= 0x02;  // Scod: SOP markers may be used
  return unknown ? WithSegment(j2k, {0xFF, 0x6F, 0x00, 0x06, 'c', 'o', 'r', 'v'}) : j2k;
}

// Lossy JPEG 2000 in four quality layers and four resolutions at a high ratio, whose coding style allows SOP
// markers it does not use: its packets are short, and OpenJPEG warns of those too short to hold a marker ("Not
// enough space for expected SOP marker") as it decodes them. Grey, or colour in square tiles of `tile` pixels.
inline Bytes ShortPackets(int width, int height, OPJ_CODEC_FORMAT format, int tile = 0) {
  const int components = tile ? 3 : 1;
  opj_image_t *img = nisttest::NewJpeg2000Image(width, height, components);
  for (int k = 0; k < components; ++k)
    for (int i = 0; i < width * height; ++i)
      img->comps[k].data[i] = (i % width * 3 + i / width * 5 + k * 40 + i * 7919 % 13) & 0xFF;
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 4;
  params.cp_disto_alloc = 1;
  for (int l = 0; l < 4; ++l) params.tcp_rates[l] = static_cast<float>(80 << (3 - l));
  params.irreversible = 1;
  params.numresolution = 4;
  const Bytes out = nisttest::EncodeJpeg2000(img, params, format, tile);
  return out.empty() ? Bytes{} : WithWarnings(out, false);
}

// JPEG 2000 that OpenJPEG fails having warned alone: a region of interest shifted so far up that its code blocks
// have more bit planes than OpenJPEG decodes ("unsupported bpno_plus_one").
inline Bytes BeyondItsBitPlanes(const Bytes &j2k) { return WithSegment(j2k, {0xFF, 0x5E, 0x00, 0x05, 0x00, 0x00, 30}); }


// The pictures, with their data when `make` (else only what they are).
inline std::vector<Picture> Pictures(bool make) {
  const auto made = [make](auto maker) { return make ? maker() : Bytes{}; };
  return {
      {"raw14", 14, "NONE", -1, made([] { return GreyPixels(10, 6, 1); }), 10, 6},
      {"wsq14", 14, "WSQ20", -1, made([] { return MakeWsq(64, 48); }), 64, 48},
      {"jpeg10", 10, "JPEGB", -1, made([] { return nisttest::MakeJpeg(16, 12); }), 16, 12},
      {"jpegl14", 14, "JPEGL", -1, made([] { return MakeLosslessJpeg(16, 12); }), 16, 12},
      {"jp2_14", 14, "JP2L", -1, made([] { return nisttest::MakeJpeg2000(16, 12); }), 16, 12},
      {"png13", 13, "PNG", -1, made([] { return nisttest::MakePng(16, 12); }), 16, 12},
      {"wsq4", 4, nullptr, 1, made([] { return MakeWsq(48, 40); }), 48, 40},
      {"raw3", 3, nullptr, 0, made([] { return GreyPixels(8, 4, 3); }), 8, 4},
      {"bits5", 5, nullptr, 0, made([] { return Bytes{0xF0, 0x0F, 0xAA, 0x3C}; }), 16, 2},
      {"g4_6", 6, nullptr, 1, made([] { return MakeGroup4(16, 4); }), 16, 4},
      {"raw7", 7, nullptr, 0, made([] { return GreyPixels(6, 5, 7); }), 6, 5},
      {"g4_8", 8, nullptr, 1, made([] { return MakeGroup4(24, 8); }), 24, 8},
  };
}

// A record of the held transactions: its label, type, IDC and the size of its picture.
struct Entry {
  int type = 0;
  int32_t idc = -1;
  int width = 0, height = 0;
};
using Manifest = std::map<std::string, Entry>;

inline std::string FileOf(const std::string &dir, const Picture &p) {
  const char *ext = p.name == nullptr ? ".raw"
                    : std::string(p.name) == "WSQ20" ? ".wsq"
                    : std::string(p.name) == "JPEGB" || std::string(p.name) == "JPEGL" ? ".jpg"
                    : std::string(p.name) == "JP2L" || std::string(p.name) == "JP2" ? ".jp2"
                    : std::string(p.name) == "PNG" ? ".png"
                                                   : ".raw";
  return dir + "/" + p.label + ext;
}

inline void Write(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline std::string Slurp(const std::string &path) {
  const Bytes b = nisttest::ReadFile(path);
  return std::string(b.begin(), b.end());
}

inline std::string Held() {
  const uint8_t *p = ReadNISTByteArray();
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(ReadSizeOfNISTByteArray())) : "";
}

// Makes the inputs in `dir` with the library's own editors; "" on success, else what went wrong.
inline std::string MakeInputs(const std::string &dir) {
  SetCorvaneErrorReportMode(0);
  const std::vector<Picture> pictures = Pictures(true);
  for (const Picture &p : pictures) {
    if (p.data.empty()) return "no data made for " + p.label;
    Write(FileOf(dir, p), std::string(p.data.begin(), p.data.end()));
  }
  for (const int xml : {0, 1}) {
    SetAnsiNistItlVersion(2011, xml);
    if (CreateNewNISTFile() != 1) return "new transaction: " + nisttest::LastError();
    Manifest m;
    const char *item = xml ? "NAM_NM2" : nullptr;
    m["name0"] = {2, InsertRecordTxtField(2, -1, 30, item, "DOE")};
    m["name1"] = {2, InsertRecordTxtField(2, -1, 30, item, "ROE")};
    for (const Picture &p : pictures) {
      const int32_t idc = InsertRecordBinaryFieldFromMemory(p.type, -1, p.data.data(), static_cast<int32_t>(p.data.size()),
                                                            p.name, p.code, p.width, p.height);
      if (idc < 1 || nisttest::LastError() != nisttest::kOk)
        return p.label + (xml ? " (XML)" : "") + ": " + std::to_string(idc) + " " + nisttest::LastError();
      m[p.label] = {p.type, idc, p.width, p.height};
    }
    // A standard-format minutiae record drawn over the raw picture (the overlay; XML draws it plain).
    const int32_t under = m["raw14"].idc;
    const int32_t idc9 = InsertRecordTxtField(9, xml ? -1 : under, 3, nullptr, "0");
    if (idc9 < 0 || (xml && idc9 == 0 && nisttest::LastError() != nisttest::kOk))
      return std::string("Type-9 record: ") + nisttest::LastError();
    if (InsertRecordTxtField(9, idc9, 4, nullptr, "S") < 0) return "Type-9 format: " + nisttest::LastError();
    if (!xml && InsertRecordTxtField(9, idc9, 8, nullptr, "01000200") < 0)
      return "Type-9 cores: " + nisttest::LastError();
    m["overlay"] = {9, idc9, 10, 6};
    const std::string bytes = Held();
    if (bytes.empty()) return "no bytes held";
    Write(dir + (xml ? "/held.xml" : "/held.an2"), bytes);
    std::ofstream manifest(dir + (xml ? "/manifest_xml" : "/manifest_an2"));
    for (const auto &[label, e] : m)
      manifest << label << ' ' << e.type << ' ' << e.idc << ' ' << e.width << ' ' << e.height << '\n';
  }
  SetAnsiNistItlVersion(2011, 0);
  return "";
}

// The inputs of the next-call sweep: three pictures of each codec, each of another size (a, the one the call
// fails in; b, the next call's; c, drawn first in a warm process), a WSQ print of 589 x 605 among them, written to
// next.an2 and next.xml, with other.an2 and other.xml (another transaction of each encoding, read next) and a
// manifest of lines "label type idc width height name code file" (name "-" for Types 3 to 8).
inline std::string MakeNextInputs(const std::string &dir) {
  SetCorvaneErrorReportMode(0);
  const std::vector<Picture> pictures = {
      {"wsq_a", 14, "WSQ20", -1, MakeWsq(589, 605), 589, 605},
      {"wsq_b", 14, "WSQ20", -1, MakeWsq(64, 48), 64, 48},
      {"wsq_c", 4, nullptr, 1, MakeWsq(48, 40), 48, 40},
      {"jpeg_a", 10, "JPEGB", -1, nisttest::MakeJpeg(16, 12), 16, 12},
      {"jpeg_b", 10, "JPEGB", -1, nisttest::MakeJpeg(24, 20, nisttest::JpegCoding::Huffman, 3), 24, 20},
      {"jpeg_c", 10, "JPEGB", -1, nisttest::MakeJpeg(20, 8), 20, 8},
      {"jpegl_a", 14, "JPEGL", -1, MakeLosslessJpeg(16, 12), 16, 12},
      {"jpegl_b", 14, "JPEGL", -1, MakeLosslessJpeg(24, 20), 24, 20},
      {"jpegl_c", 14, "JPEGL", -1, MakeLosslessJpeg(20, 8), 20, 8},
      {"jp2_a", 14, "JP2L", -1, nisttest::MakeJpeg2000(16, 12), 16, 12},
      {"jp2_b", 14, "JP2L", -1, nisttest::MakeJpeg2000(24, 20, OPJ_CODEC_J2K), 24, 20},
      {"jp2_c", 14, "JP2L", -1, nisttest::MakeJpeg2000(20, 8), 20, 8},
      {"png_a", 13, "PNG", -1, nisttest::MakePng(16, 12), 16, 12},
      {"png_b", 13, "PNG", -1, nisttest::MakePng(24, 20), 24, 20},
      {"png_c", 13, "PNG", -1, nisttest::MakePng(20, 8), 20, 8},
      {"g4_a", 6, nullptr, 1, MakeGroup4(16, 4), 16, 4},
      {"g4_b", 8, nullptr, 1, MakeGroup4(24, 8), 24, 8},
      {"g4_c", 6, nullptr, 1, MakeGroup4(32, 6), 32, 6},
      // JPEG 2000 that draws OpenJPEG's warnings: a JP2 file, and a tiled colour code stream.
      {"jp2w_a", 14, "JP2L", -1, WithWarnings(nisttest::MakeJpeg2000(16, 12), false), 16, 12},
      {"jp2w_b", 14, "JP2L", -1, WithWarnings(nisttest::MakeJpeg2000(24, 20, OPJ_CODEC_J2K, 8, 3), true), 24, 20},
      {"jp2w_c", 14, "JP2L", -1, WithWarnings(nisttest::MakeJpeg2000(20, 8), true), 20, 8},
      {"j2kw_a", 14, "JP2L", -1, WithWarnings(nisttest::MakeJpeg2000(24, 20, OPJ_CODEC_J2K, 8, 3), true), 24, 20},
      {"j2kw_b", 14, "JP2L", -1, WithWarnings(nisttest::MakeJpeg2000(16, 12), false), 16, 12},
      {"j2kw_c", 14, "JP2L", -1, WithWarnings(nisttest::MakeJpeg2000(20, 8, OPJ_CODEC_J2K, 8), false), 20, 8},
      // Short packets that OpenJPEG warns about as it decodes them: a Type-13 JP2 file, a tiled Type-16 code stream.
      {"jp2s_a", 13, "JP2", -1, ShortPackets(32, 24, OPJ_CODEC_JP2), 32, 24},
      {"jp2s_b", 13, "JP2", -1, ShortPackets(40, 32, OPJ_CODEC_J2K, 16), 40, 32},
      {"jp2s_c", 13, "JP2", -1, ShortPackets(36, 28, OPJ_CODEC_JP2), 36, 28},
      {"j2ks_a", 16, "JP2", -1, ShortPackets(40, 32, OPJ_CODEC_J2K, 16), 40, 32},
      {"j2ks_b", 16, "JP2", -1, ShortPackets(32, 24, OPJ_CODEC_JP2), 32, 24},
      {"j2ks_c", 16, "JP2", -1, ShortPackets(24, 20, OPJ_CODEC_J2K, 8), 24, 20},
      // A stream OpenJPEG fails having warned alone, as the failing call's; the next call's decodes.
      {"j2kf_a", 16, "JP2", -1, BeyondItsBitPlanes(nisttest::MakeJpeg2000(24, 20, OPJ_CODEC_J2K, 8, 3)), 24, 20},
      {"j2kf_b", 16, "JP2", -1, ShortPackets(32, 24, OPJ_CODEC_JP2), 32, 24},
      {"j2kf_c", 16, "JP2", -1, BeyondItsBitPlanes(nisttest::MakeJpeg2000(20, 8)), 20, 8},
  };
  // What the streams are made to be, as OpenJPEG itself says.
  for (const Picture &p : pictures) {
    const bool shortPackets = p.label.starts_with("jp2s") || p.label.starts_with("j2ks") || p.label == "j2kf_b";
    const bool beyond = p.label == "j2kf_a" || p.label == "j2kf_c";
    if (!shortPackets && !beyond) continue;
    const bool codeStream = p.data.size() > 1 && p.data[1] == 0x4F;
    const opj_memory::Report r = opj_memory::decode_report(p.data, codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    const bool shortWarned = r.warnings.find("Not enough space for expected SOP marker") != std::string::npos;
    if (shortPackets && (!r.decoded || !shortWarned))
      return p.label + ": OpenJPEG draws no warning of short packets: " + r.warnings + r.errors;
    if (beyond && (r.decoded || r.warnings.find("bpno_plus_one") == std::string::npos || r.names_a_fault()))
      return p.label + ": OpenJPEG does not fail it with a warning alone: " + r.warnings + r.errors;
  }
  std::ofstream manifest(dir + "/next_manifest");
  for (const Picture &p : pictures) {
    if (p.data.empty()) return "no data made for " + p.label;
    Write(FileOf(dir, p), std::string(p.data.begin(), p.data.end()));
  }
  for (const int xml : {0, 1}) {
    const char *item = xml ? "NAM_NM2" : nullptr;
    SetAnsiNistItlVersion(2011, xml);
    if (CreateNewNISTFile() != 1) return "new transaction: " + nisttest::LastError();
    std::map<std::string, int32_t> idc;
    for (const char *name : {"DOE", "ROE", "POE"}) idc[std::string("name_") + name] = InsertRecordTxtField(2, -1, 30, item, name);
    for (const Picture &p : pictures) {
      idc[p.label] = InsertRecordBinaryFieldFromMemory(p.type, -1, p.data.data(), static_cast<int32_t>(p.data.size()),
                                                       p.name, p.code, p.width, p.height);
      if (idc[p.label] < 1 || nisttest::LastError() != nisttest::kOk)
        return p.label + (xml ? " (XML)" : "") + ": " + nisttest::LastError();
    }
    const std::string bytes = Held();
    if (bytes.empty()) return "no bytes held";
    Write(dir + (xml ? "/next.xml" : "/next.an2"), bytes);
    const std::string enc = xml ? "xml" : "an2";
    for (const auto &entry : idc) {
      const std::string &label = entry.first;
      const int32_t id = entry.second;
      const auto p = std::find_if(pictures.begin(), pictures.end(), [&label](const Picture &q) { return q.label == label; });
      if (p == pictures.end())
        manifest << enc << ' ' << label << " 2 " << id << " 0 0 - 0 -\n";
      else
        manifest << enc << ' ' << label << ' ' << p->type << ' ' << id << ' ' << p->width << ' ' << p->height << ' '
                 << (p->name ? p->name : "-") << ' ' << p->code << ' ' << FileOf(dir, *p) << '\n';
    }
    // Another transaction of the encoding, read as the next call of the read kinds.
    if (CreateNewNISTFile() != 1) return "new transaction: " + nisttest::LastError();
    InsertRecordTxtField(2, -1, 30, item, "OTHER");
    for (const Picture &p : {pictures[1], pictures[4], pictures[13]})
      if (InsertRecordBinaryFieldFromMemory(p.type, -1, p.data.data(), static_cast<int32_t>(p.data.size()), p.name, p.code,
                                            p.width, p.height) < 1)
        return "other " + p.label + ": " + nisttest::LastError();
    Write(dir + (xml ? "/other.xml" : "/other.an2"), Held());
  }
  SetAnsiNistItlVersion(2011, 0);
  return "";
}

inline Manifest ReadManifest(const std::string &path) {
  Manifest m;
  std::ifstream in(path);
  std::string label;
  Entry e;
  while (in >> label >> e.type >> e.idc >> e.width >> e.height) m[label] = e;
  return m;
}

}  // namespace sweep

// Lossless JPEG headers and NISTCOM builders, Special Database headers, lossless Huffman tables, files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec_report.h"
#include "codec_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Renders a NISTCOM list through fet2string and frees the C buffer. The check flags any nonzero
// return, and the result is empty if no text came back.
std::string list_text(NISTCOM *list) {
  char *text = nullptr;
  EXPECT_EQ(fet2string(&text, list), 0);
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

// A minimal lossless stream: SOI, JFIF, the given COM texts, a DHT, SOF3 and SOS headers.
Bytes make_stream(const std::vector<std::string> &comments) {
  // Every putc call appends at `len` within the 1024-byte limit, and `out` is trimmed to `len` at
  // the end.
  Bytes out(1024);
  int len = 0;
  unsigned char *o = out.data();
  EXPECT_EQ(putc_ushort(SOI_JPEGL, o, 1024, &len), 0);
  JFIF_HEADER *jfif = nullptr;
  EXPECT_EQ(setup_jfif_header(&jfif, 1, 500, 500), 0);
  EXPECT_EQ(putc_jfif_header(jfif, o, 1024, &len), 0);
  std::free(jfif);
  for (const auto &c : comments)
    EXPECT_EQ(putc_comment(COM_JPEGL, reinterpret_cast<const unsigned char *>(c.data()), int(c.size()), o, 1024, &len), 0);
  // The counts of codes per length sum to 13: none of length 1, two of length 2, three of length
  // 3, then one each of lengths 4 to 11.
  const unsigned char bits[16] = {0, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  const unsigned char values[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(putc_huffman_table(DHT_JPEGL, 16, bits, values, o, 1024, &len), 0);
  IMG_DAT img{};
  img.max_width = 300;
  img.max_height = 200;
  img.n_cmpnts = 1;
  img.cmpnt_depth = 8;
  img.hor_sampfctr[0] = img.vrt_sampfctr[0] = 1;
  // The predictor reaches the scan header as its Ss field, which is checked as 4 after reading
  // back.
  img.predict[0] = 4;
  FRM_HEADER_JPEGL *frm = nullptr;
  EXPECT_EQ(setup_frame_header_jpegl(&frm, &img), 0);
  EXPECT_EQ(putc_frame_header_jpegl(frm, o, 1024, &len), 0);
  std::free(frm);
  SCN_HEADER *scn = nullptr;
  EXPECT_EQ(setup_scan_header(&scn, &img, 0), 0);
  EXPECT_EQ(putc_scan_header(scn, o, 1024, &len), 0);
  std::free(scn);
  out.resize(size_t(len));
  return out;
}

TEST(CodecUtil, LosslessHeadersRoundTrip) {
  Bytes s = make_stream({"hello"});
  const unsigned char *c = s.data(), *e = s.data() + s.size();
  unsigned short marker = 0;
  HUF_TABLE *tables[MAX_HUFF_TABLES_JPEGL] = {};
  // The markers are read in the order written: SOI, then the JFIF APP0.
  ASSERT_EQ(getc_marker_jpegl(&marker, SOI_JPEGL, &c, e), 0);
  ASSERT_EQ(getc_marker_jpegl(&marker, APP0_JPEGL, &c, e), 0);
  JFIF_HEADER *jfif = nullptr;
  ASSERT_EQ(getc_jfif_header(&jfif, &c, e), 0);
  EXPECT_EQ(jfif->ver, JFIF_VERSION);
  EXPECT_EQ(jfif->units, 1);
  EXPECT_EQ(jfif->dx, 500);
  std::free(jfif);
  // Table markers, including the COM and DHT segments, are consumed one by one until SOF3 ends the
  // table section.
  for (;;) {
    ASSERT_EQ(getc_marker_jpegl(&marker, TBLS_N_SOF_JPEGL, &c, e), 0);
    if (marker == SOF3_JPEGL) break;
    ASSERT_EQ(getc_table_jpegl(marker, tables, &c, e), 0);
  }
  ASSERT_NE(tables[0], nullptr);
  EXPECT_EQ(tables[0]->table_id, 16);
  // Decoding limits of bits {0,2,3,1,...}: size 2 codes 00..01, size 3 codes 100..110.
  EXPECT_EQ(tables[0]->maxcode[1], -1);
  EXPECT_EQ(tables[0]->mincode[2], 0);
  EXPECT_EQ(tables[0]->maxcode[2], 1);
  EXPECT_EQ(tables[0]->mincode[3], 4);
  EXPECT_EQ(tables[0]->maxcode[3], 6);
  // After two 2-bit codes, 00 and 01, the next code 10 is extended to 100, which is 4. The three
  // 3-bit codes run from 4 to 6, and their values start at index 2.
  EXPECT_EQ(tables[0]->valptr[3], 2);
  FRM_HEADER_JPEGL *frm = nullptr;
  ASSERT_EQ(getc_frame_header_jpegl(&frm, &c, e), 0);
  EXPECT_EQ(frm->x, 300);
  EXPECT_EQ(frm->y, 200);
  EXPECT_EQ(frm->Nf, 1);
  // Both sampling factors are packed into one byte, H high and V low, so 1 and 1 give 0x11.
  EXPECT_EQ(frm->HV[0], 0x11);
  std::free(frm);
  ASSERT_EQ(getc_marker_jpegl(&marker, TBLS_N_SOS_JPEGL, &c, e), 0);
  ASSERT_EQ(marker, SOS_JPEGL);
  SCN_HEADER *scn = nullptr;
  ASSERT_EQ(getc_scan_header(&scn, &c, e), 0);
  EXPECT_EQ(scn->Ns, 1);
  EXPECT_EQ(scn->Ss, 4);
  std::free(scn);
  // The scan header was the last segment, so the reader must stop exactly at the end.
  EXPECT_EQ(c, e);
  // A second table with the same identifier is refused.
  Bytes dht(64);
  int len = 0;
  const unsigned char bits[16] = {1};
  const unsigned char values[1] = {0};
  ASSERT_EQ(putc_huffman_table(DHT_JPEGL, 0, bits, values, dht.data(), 64, &len), 0);  // index 0 read as 16
  // Skips the 2-byte DHT marker, so the table reader starts at the segment length.
  const unsigned char *d = dht.data() + 2;
  // Identifier 16 is already loaded in `tables`, so the duplicate is refused with -5.
  EXPECT_EQ(getc_huffman_table_jpegl(tables, &d, dht.data() + len), -5);
  free_HUFF_TABLES(tables, MAX_HUFF_TABLES_JPEGL);
}

TEST(CodecUtil, HostileHeadersFailInsideTheirBuffers) {
  Bytes s = make_stream({});
  // Every prefix that ends before the SOS marker (the last 10 bytes) fails cleanly; once it is there the
  // search ends without a list.
  for (size_t cut = 0; cut <= s.size(); ++cut) {
    Bytes part(s.begin(), s.begin() + long(cut));
    NISTCOM *list = nullptr;
    int rc = getc_nistcom_jpegl(&list, part.data(), int(part.size()));
    // The scan header is 10 bytes: a 2-byte marker plus a length of 6 + 2 * Ns = 8. A prefix
    // shorter than size - 8 lacks the whole marker.
    if (cut < s.size() - 8) {
      EXPECT_LT(rc, 0) << cut;
    } else {
      EXPECT_EQ(rc, 0) << cut;
      EXPECT_EQ(list, nullptr);
    }
  }
  // More than four components.
  const Bytes frame = {0x00, 0x14, 8, 0, 1, 0, 1, 9};
  const unsigned char *c = frame.data();
  FRM_HEADER_JPEGL *frm = nullptr;
  EXPECT_LT(getc_frame_header_jpegl(&frm, &c, frame.data() + frame.size()), 0);
  // A scan claiming 5 components in a 3-byte buffer.
  const Bytes scan = {0x00, 0x0C, 5};
  c = scan.data();
  SCN_HEADER *scn = nullptr;
  EXPECT_LT(getc_scan_header(&scn, &c, scan.data() + scan.size()), 0);
  // A JFIF header with a thumbnail, and a marker of the wrong class.
  const Bytes thumb = {0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 4, 4};
  c = thumb.data();
  JFIF_HEADER *jfif = nullptr;
  EXPECT_EQ(getc_jfif_header(&jfif, &c, thumb.data() + thumb.size()), -12);
  const Bytes sof = {0xFF, 0xC3};
  c = sof.data();
  unsigned short marker;
  // SOF3 where only tables or SOS are allowed gives -5.
  EXPECT_EQ(getc_marker_jpegl(&marker, TBLS_N_SOS_JPEGL, &c, sof.data() + 2), -5);
}

TEST(CodecUtil, NistcomInLosslessStreams) {
  const int hv[3] = {2, 1, 1}, vv[3] = {2, 1, 1};
  Bytes out(512);
  int len = 0;
  // The count in the given text is replaced: 12 counts every line, including NIST_COM itself.
  ASSERT_EQ(putc_nistcom_jpegl("NIST_COM 2\nOWNER lab", 640, 480, 24, 500, 0, 3, hv, vv, 1, out.data(), 512, &len), 0);
  // COM marker, length, then the text.
  ASSERT_GT(len, 4);
  // Skips the 2-byte COM marker and the 2-byte length to reach the text.
  std::string text(reinterpret_cast<char *>(out.data()) + 4, size_t(len - 4));
  EXPECT_EQ(text,
            "NIST_COM 12\nOWNER lab\nPIX_WIDTH 640\nPIX_HEIGHT 480\nPIX_DEPTH 24\nPPI 500\nLOSSY 0\n"
            "NUM_COMPONENTS 3\nHV_FACTORS 2,2:1,1:1,1\nINTERLEAVE 0\nCOMPRESSION JPEGL\nJPEGL_PREDICT 1");

  // Inserted after the leading comments, found again by the reader.
  Bytes s = make_stream({"first"});
  unsigned char *nd = nullptr;
  int nlen = 0;
  const char *ncm = "NIST_COM 2\nPPI 600";
  ASSERT_EQ(add_comment_jpegl(&nd, &nlen, s.data(), int(s.size()), reinterpret_cast<const unsigned char *>(ncm)), 0);
  // The growth is the text plus 4 bytes of marker and length, with no terminator stored.
  EXPECT_EQ(size_t(nlen), s.size() + std::strlen(ncm) + 4);
  NISTCOM *list = nullptr;
  ASSERT_EQ(getc_nistcom_jpegl(&list, nd, nlen), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list_text(list), ncm);
  freefet(list);
  std::free(nd);
  EXPECT_EQ(add_comment_jpegl(&nd, &nlen, s.data(), int(s.size()), reinterpret_cast<const unsigned char *>("")), -2);
  // Seeds `list` with a non-null value to show the reader itself writes null when no NISTCOM is
  // found.
  list = reinterpret_cast<NISTCOM *>(&nlen);
  ASSERT_EQ(getc_nistcom_jpegl(&list, s.data(), int(s.size())), 0);  // "first" is no NISTCOM
  EXPECT_EQ(list, nullptr);
}

TEST(CodecUtil, BaselineNistcom) {
  NISTCOM *list = nullptr;
  ASSERT_EQ(combine_jpegb_nistcom(&list, 10, 20, 24, 300, 1, "YCbCr", 3, 1, 75), 0);
  EXPECT_EQ(list_text(list),
            "NIST_COM 12\nPIX_WIDTH 10\nPIX_HEIGHT 20\nPIX_DEPTH 24\nPPI 300\nLOSSY 1\nCOLORSPACE YCbCr\n"
            "NUM_COMPONENTS 3\nHV_FACTORS 2,2:1,1:1,1\nINTERLEAVE 1\nCOMPRESSION JPEGB\nJPEGB_QUALITY 75");
  freefet(list);
  list = nullptr;
  // Four components are refused with -2, and `list` stays null.
  EXPECT_EQ(combine_jpegb_nistcom(&list, 10, 20, 24, 300, 1, "CMYK", 4, 1, 75), -2);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(combine_jpegb_nistcom(&list, 10, 20, 8, 300, 1, "GRAY", 1, 0, 50), 0);
  // One gray component leaves out the component and factor lines.
  EXPECT_EQ(list_text(list).find("NUM_COMPONENTS"), std::string::npos);
  freefet(list);
}

IHEAD make_ihead(const char *id, const char *parent = "", const char *density = "") {
  IHEAD h;
  // IHEAD fields are fixed width. Spaces fill what the copies below leave, and nothing is
  // terminated.
  std::memset(&h, ' ', sizeof h);  // fixed-width fields need not be terminated
  std::memcpy(h.id, id, std::strlen(id));
  std::memcpy(h.parent, parent, std::strlen(parent));
  std::memcpy(h.density, density, std::strlen(density));
  return h;
}

TEST(CodecUtil, SpecialDatabaseClasses) {
  struct Case {
    const char *ncic;
    int seq;
    char letter;
  } cases[] = {{"aa", 1, 'A'}, {"sr", 2, 'S'}, {"tt", 3, 'T'}, {"cxx", 4, 'W'}, {"x", 5, 'W'},
               {"12", 1, 'R'}, {"12", 6, 'L'}, {"60", 7, 'R'}, {"60", 2, 'L'}, {"ac.aa", 1, 'A'}};
  for (const auto &c : cases) {
    char letter = 0;
    ASSERT_EQ(get_class_from_ncic_class_string(c.ncic, c.seq, &letter), 0) << c.ncic;
    EXPECT_EQ(letter, c.letter) << c.ncic << " " << c.seq;
  }
  char letter = 0;
  EXPECT_EQ(get_class_from_ncic_class_string("0", 1, &letter), -2);
  // A count too large for an integer is refused like the single "0".
  EXPECT_EQ(get_class_from_ncic_class_string("99999999999999999999", 1, &letter), -2);

  IHEAD sd4 = make_ihead("f0001_01.pct W m", "s0001_01.pct");
  ASSERT_EQ(get_sd_class(&sd4, 4, &letter), 0);
  EXPECT_EQ(letter, 'W');
  // The class comes from the fourth field of the identification text, so "aa" gives 'A'.
  IHEAD sd9 = make_ihead("f0000016.wsq m i aa", "", "500");
  ASSERT_EQ(get_sd_class(&sd9, 9, &letter), 0);
  EXPECT_EQ(letter, 'A');
  IHEAD sd10 = make_ihead("ab0000017.wsq f r 12", "");
  ASSERT_EQ(get_sd_class(&sd10, 10, &letter), 0);
  EXPECT_EQ(letter, 'L');  // finger 7 (left hand), count below 50
  // Database 5 is not handled and gives -5.
  EXPECT_EQ(get_sd_class(&sd10, 5, &letter), -5);
  IHEAD junk = make_ihead("no digits here");
  // An identification with no digits gives -4.
  EXPECT_EQ(get_sd_class(&junk, 14, &letter), -4);
  // An identification text filling all 80 bytes without a terminator stays inside the header.
  IHEAD full;
  std::memset(&full, 'x', sizeof full);
  // -3 for an identification with no terminator.
  EXPECT_EQ(get_sd_class(&full, 10, &letter), -3);
}

TEST(CodecUtil, SpecialDatabaseNistcom) {
  IHEAD sd14 = make_ihead("f0000016.wsq m i aa", "parent.wsq", "500");
  NISTCOM *list = nullptr;
  ASSERT_EQ(sd_ihead_to_nistcom(&list, &sd14, 14), 0);
  EXPECT_EQ(list_text(list),
            "NIST_COM 7\nSD_ID 14\nHISTORY f0000016.wsq_m_i_aa parent.wsq\nFING_CLASS A\nSEX m\nSCAN_TYPE i\nPPI 500");
  freefet(list);
  IHEAD sd18 = make_ihead("f001.pct m 34 f", "");
  ASSERT_EQ(sd_ihead_to_nistcom(&list, &sd18, 18), 0);
  // An empty parent leaves a trailing space after HISTORY.
  EXPECT_EQ(list_text(list), "NIST_COM 6\nSD_ID 18\nHISTORY f001.pct_m_34_f \nSEX m\nAGE 34\nFACE_POS f");
  freefet(list);
  IHEAD sd4 = make_ihead("f0001_01.pct W m", "s0001_01.pct");
  ASSERT_EQ(sd_ihead_to_nistcom(&list, &sd4, 4), 0);
  // For database 4, the id keeps its spaces.
  EXPECT_EQ(list_text(list), "NIST_COM 5\nSD_ID 4\nHISTORY f0001_01.pct W m s0001_01.pct\nFING_CLASS W\nSEX m");
  freefet(list);
  EXPECT_EQ(sd_ihead_to_nistcom(&list, &sd4, 7), -2);
}

TEST(CodecUtil, LosslessHuffmanTables) {
  HUF_TABLE *tables[2] = {};
  // The second table has 16 equal frequencies. The 17th category is zero in both and must get no
  // code.
  const int freqs[2][LJPEG_CATEGORIES] = {{100, 50, 25, 12, 6, 3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                          {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}};
  for (int t = 0; t < 2; ++t) {
    tables[t] = static_cast<HUF_TABLE *>(std::calloc(1, sizeof(HUF_TABLE)));
    tables[t]->freq = static_cast<int *>(std::calloc(LJPEG_CATEGORIES, sizeof(int)));
    std::memcpy(tables[t]->freq, freqs[t], sizeof freqs[t]);
  }
  ASSERT_EQ(gen_huff_tables(tables, 2), 0);
  for (int t = 0; t < 2; ++t) {
    HUF_TABLE *h = tables[t];
    // Tables are numbered from 16 in array order.
    EXPECT_EQ(h->table_id, 16 + t);
    // Every used category has a code; the codes are prefix-free and none is all 1-bits.
    int total = 0;
    for (int s = 0; s < 16; ++s) total += h->bits[s];
    int used = 0;
    for (int c = 0; c < 16; ++c) used += freqs[t][c] != 0;
    EXPECT_EQ(total, used);
    for (int a = 0; a < 16; ++a) {
      if (!freqs[t][a]) continue;
      ASSERT_GT(h->codesize[a], 0);
      // Flags any code made only of 1-bits.
      EXPECT_NE(h->code[a], (1 << h->codesize[a]) - 1);
      for (int b = 0; b < 16; ++b) {
        if (a == b || !freqs[t][b] || h->codesize[b] < h->codesize[a]) continue;
        // Shifting the longer code right by the length difference must not give the shorter code;
        // otherwise the shorter code is a prefix.
        EXPECT_NE(h->code[b] >> (h->codesize[b] - h->codesize[a]), h->code[a]) << a << " prefixes " << b;
      }
    }
  }
  EXPECT_LE(tables[0]->codesize[0], tables[0]->codesize[7]);  // more frequent, not longer
  free_HUFF_TABLES(tables, 2);
  // Freeing also sets each entry to null.
  EXPECT_EQ(tables[0], nullptr);
}

TEST(CodecUtil, Utf16AndFiles) {
  const uint16_t *u = convert_ut8_to_utf16("a\xE2\x82\xAC");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u[0], 'a');
  // The three UTF-8 bytes E2 82 AC become the single unit 0x20AC.
  EXPECT_EQ(u[1], 0x20AC);
  EXPECT_EQ(u[2], 0);
  EXPECT_EQ(convert_ut8_to_utf16(nullptr), nullptr);

  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "/corvane_codec_util_raw.bin";
  const Bytes data = {1, 2, 3, 0, 255};
  ASSERT_EQ(write_raw_from_memsize(path.c_str(), data.data(), int(data.size())), 0);
  EXPECT_EQ(filesize(path.c_str()), 5);
  unsigned char *got = nullptr;
  int n = 0;
  ASSERT_EQ(read_raw_from_filesize(path.c_str(), &got, &n), 0);
  EXPECT_EQ(Bytes(got, got + n), data);
  std::free(got);
  std::filesystem::remove(path);
  // A missing file makes the size and read calls give -2, and a missing folder makes the write
  // give -2.
  EXPECT_EQ(filesize(path.c_str()), -2);
  EXPECT_EQ(read_raw_from_filesize(path.c_str(), &got, &n), -2);
  EXPECT_EQ(write_raw_from_memsize((dir + "/no/such/folder/x").c_str(), data.data(), 5), -2);
}

}  // namespace

namespace {
std::vector<std::string> g_reported;
void Collect(const char *line) { g_reported.emplace_back(line); }
}  // namespace

// Diagnostics reach the report hook a line at a time, a line longer than the hook's line cut short but still
// ended by its own line feed, not run into the next one.
TEST(CodecUtil, DiagnosticsReportWholeLines) {
  g_reported.clear();
  // Keeps the previous hook so it can be restored once the lines are collected.
  const codec_report_hook before = codec_set_report_hook(Collect);
  const std::string longText(600, 'x');
  codec_fprintf(stderr, "first %d\n", 1);
  // The 600-character line comes through as its first 511 characters.
  codec_fprintf(stderr, "%s\n", longText.c_str());
  // "par" has no line feed, so it is held until the next call ends the line as "parts".
  codec_fprintf(stderr, "par");
  codec_fprintf(stderr, "ts\nlast\n");
  codec_set_report_hook(before);
  ASSERT_EQ(g_reported.size(), 4u);
  EXPECT_EQ(g_reported[0], "first 1");
  EXPECT_EQ(g_reported[1], longText.substr(0, 511));
  EXPECT_EQ(g_reported[2], "parts");
  EXPECT_EQ(g_reported[3], "last");
}

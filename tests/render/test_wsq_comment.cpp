// A WSQ stream's comment holds no image data: whatever its NISTCOM list lacks (a PPI line, a PPI that is a
// number), the inserted stream is measured and drawn as the same stream without its comment, in both
// encodings, from memory and from a file.
#include <string>
#include <utility>
#include <vector>

#include "codecs/test_wsq_util.h"
#include "render_fixtures.h"

using namespace rendertest;

namespace {

// What an insertion measured and what its record then draws.
struct Drawn {
  std::string message, width, height;
  Picture picture;
};

// Builds a new transaction in the encoding `xml` selects and inserts `stream` as a new record of
// `type`. If the transaction cannot be made or the file cannot be written, it returns the empty
// Drawn, and that empty message fails every kOk check.
Drawn InsertAndDraw(int xml, int type, const wsqtest::Bytes &stream, bool fromFile, const TempDir &dir) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, xml);
  Drawn out;
  if (CreateNewNISTFile() != 1) return out;
  SetCorvaneTryToDecodeBinaryField(1);
  int32_t idc;
  if (fromFile) {
    // Every call writes the same file name in `dir`, so each insertion reads only the stream it
    // was just given.
    const std::string path = dir.File("print.wsq");
    if (!WriteBytes(path, stream.data(), stream.size())) return out;
    idc = InsertRecordBinaryFieldFromFile(type, -1, path.c_str());
  } else {
    // Width 7 and height 5 are passed here, yet the test expects fields 6 and 7 to equal the drawn
    // picture's size, so both checks pass only if the stream's own size wins.
    idc = InsertRecordBinaryFieldFromMemory(type, -1, stream.data(), static_cast<int32_t>(stream.size()), "WSQ20",
                                            -1, 7, 5);
  }
  out.message = LastError();
  out.width = Text(ReadRecordTxtField(type, idc, 6, ""));
  out.height = Text(ReadRecordTxtField(type, idc, 7, ""));
  out.picture = Export(type, idc);
  // Puts the traditional encoding back, so the next call starts from the same state whatever `xml`
  // was.
  SetAnsiNistItlVersion(2000, 0);
  return out;
}

// The stream's first NISTCOM text, or "" when it has none.
std::string NistcomText(const wsqtest::Bytes &stream) {
  for (const auto &seg : wsqtest::split_segments(stream)) {
    // The first four bytes of a segment are skipped as its marker and length; a comment too short
    // to have them is passed over.
    if (seg.marker != COM_WSQ || seg.size < 4) continue;
    const std::string text(stream.begin() + static_cast<long>(seg.offset) + 4,
                           stream.begin() + static_cast<long>(seg.offset + seg.size));
    // `rfind` at position 0 is a prefix test, so a comment that does not begin with NIST_COM is
    // not taken.
    if (text.rfind("NIST_COM", 0) == 0) return text;
  }
  return "";
}

// The NISTCOM text with its PPI line replaced by `line` (dropped when empty).
std::string WithPpiLine(const std::string &nistcom, const std::string &line) {
  std::string out;
  size_t at = 0;
  while (at < nistcom.size()) {
    size_t end = nistcom.find('\n', at);
    if (end == std::string::npos) end = nistcom.size();
    const std::string item = nistcom.substr(at, end - at);
    // A line is matched as the PPI line only when it is exactly "PPI" or starts with "PPI ", so
    // "PPIX 5" is kept. For example, "NIST_COM 3\nPIX_WIDTH 500\nPPI 500" with an empty `line`
    // gives "NIST_COM 3\nPIX_WIDTH 500".
    const std::string kept = item.rfind("PPI ", 0) == 0 || item == "PPI" ? line : item;
    // An empty kept line is dropped, so a blank line in the source disappears as well.
    if (!kept.empty()) out += (out.empty() ? "" : "\n") + kept;
    // On the last line `end` is the size, so `at` passes the size and the loop stops.
    at = end + 1;
  }
  return out;
}

// The prints: the sample WSQ file, and the first WSQ stream of a Type-14 record of a sample transaction.
std::vector<std::pair<std::string, wsqtest::Bytes>> Prints() {
  std::vector<std::pair<std::string, wsqtest::Bytes>> prints;
  wsqtest::Bytes file;
  EXPECT_TRUE(wsqtest::read_file(wsqtest::testdata("wsq/fp.wsq"), file)) << "sample missing: wsq/fp.wsq";
  prints.emplace_back("fp.wsq", file);
  wsqtest::Bytes card;
  EXPECT_TRUE(wsqtest::read_file(wsqtest::testdata("traditional/nist-type-14-tpcard.eft"), card))
      << "sample missing: traditional/nist-type-14-tpcard.eft";
  const std::vector<size_t> at = wsqtest::find_wsq_payloads(card);
  if (!at.empty()) {
    const wsqtest::Bytes tail(card.begin() + static_cast<long>(at[0]), card.end());
    const auto segs = wsqtest::split_segments(tail);
    // Cuts the payload after the last segment that `split_segments` finds, dropping the
    // transaction's bytes that follow the image.
    const size_t end = segs.back().offset + segs.back().size;
    prints.emplace_back("tpcard type-14", wsqtest::Bytes(tail.begin(), tail.begin() + static_cast<long>(end)));
  }
  return prints;
}

TEST(WsqComment, APrintIsMeasuredAndDrawnWhateverItsNistcomHolds) {
  const TempDir dir;
  const auto prints = Prints();
  ASSERT_EQ(prints.size(), 2u);
  for (const auto &[name, stream] : prints) {
    const std::string nistcom = NistcomText(stream);
    // If dropping the PPI line leaves the text unchanged, the sample has no PPI line to vary, and
    // the cases would not test what they claim.
    ASSERT_NE(WithPpiLine(nistcom, ""), nistcom) << name << ": the sample's NISTCOM has a PPI line";
    // The stream with its comment segments removed is the reference that every case must match.
    const wsqtest::Bytes bare = wsqtest::without_segments(stream, COM_WSQ);
    const std::pair<const char *, wsqtest::Bytes> cases[] = {
        {"its own comment, with its PPI", stream},
        {"no PPI line", wsqtest::insert_after_soi(bare, wsqtest::com_segment(WithPpiLine(nistcom, "")))},
        {"PPI abc", wsqtest::insert_after_soi(bare, wsqtest::com_segment(WithPpiLine(nistcom, "PPI abc")))},
        {"NIST_COM 1 alone", wsqtest::insert_after_soi(bare, wsqtest::com_segment("NIST_COM 1"))},
        {"free text", wsqtest::insert_after_soi(bare, wsqtest::com_segment("NIST_COMMENT: scanned at the desk"))},
    };
    for (int type : {4, 14}) {
      for (int xml : {0, 1}) {
        for (bool fromFile : {false, true}) {
          // The reference is drawn once for each type, encoding and source, and every case is
          // compared with it.
          const Drawn want = InsertAndDraw(xml, type, bare, fromFile, dir);
          ASSERT_EQ(want.message, kOk) << name;
          ASSERT_TRUE(want.picture.ok);
          ASSERT_GT(want.picture.planes.width, 0) << name;
          EXPECT_EQ(want.width, std::to_string(want.picture.planes.width));
          EXPECT_EQ(want.height, std::to_string(want.picture.planes.height));
          for (const auto &[what, data] : cases) {
            SCOPED_TRACE(name + ", " + what + ", Type-" + std::to_string(type) + (xml ? ", XML" : ", traditional") +
                         (fromFile ? ", from a file" : ", from memory"));
            const Drawn got = InsertAndDraw(xml, type, data, fromFile, dir);
            EXPECT_EQ(got.message, kOk);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            // The whole planes are compared, not just their size, so any difference in a pixel
            // fails.
            EXPECT_TRUE(got.picture.planes == want.picture.planes)
                << "drawn " << got.picture.planes.width << "x" << got.picture.planes.height;
          }
        }
      }
    }
  }
}

}  // namespace

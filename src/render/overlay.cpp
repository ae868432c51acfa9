// The minutiae overlay: a Type-9 record is shown as the image of the fingerprint record with its IDC, with its
// minutiae, cores and deltas drawn over it when they are in the standard format.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "canvas.h"
#include "platform.h"
#include "render.h"

namespace corvane {

namespace {

constexpr uint32_t kRed = RGBToColor(255, 0, 0);
constexpr uint32_t kYellow = RGBToColor(255, 255, 0);
constexpr uint32_t kGreen = RGBToColor(0, 128, 0);

// The nearest integer, a half going to the even neighbour; coordinates far off the image are held where the
// canvas still clips them, so that no conversion overflows.
int64_t Rnd(double v) {
  constexpr double kLimit = 1e12;
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::nearbyint(std::clamp(v, -kLimit, kLimit)));
}

// Resolution of Type-4 images, which carry no scale of their own: Type-1 field 12 (native scanning resolution,
// pixels per millimetre) in pixels per inch, 500 when it cannot be read.
int32_t Type4PixelsPerInch() {
  const std::string text(NIST.StringGridInternal1.Value(12));
  char *end = nullptr;
  const double perMm = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(perMm > 0) || perMm > 1e5) return 500;
  return static_cast<int32_t>(std::lround(perMm * 25.4));
}

// A core or delta group: X is the four characters at `at`, Y the four after them, each read as far as the text
// goes; an empty or unreadable piece is 0.
int32_t GroupNumber(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  return ToInt32Def(text.substr(at, 4), 0);
}

struct Scale {
  int32_t units = 0, horizontal = 0, vertical = 0;
};

// The image types a Type-9 record is drawn over, in the order of search: a later match replaces an earlier one.
constexpr int kImageTypes[] = {4, 13, 14, 15, 19};

Scale ScaleOf(const NistRecord &image) {
  if (image.RecordType == 4) {
    const int32_t ppi = Type4PixelsPerInch();
    return {1, ppi, ppi};
  }
  return {ToInt32Def(NamedText(image, RecordText::SLC), 0), ToInt32Def(NamedText(image, RecordText::THPS), 0),
          ToInt32Def(NamedText(image, RecordText::TVPS), 0)};
}

}  // namespace

Bitmap &DrawMinutiasForType9(int32_t recordIndex, const Bitmap &source, int32_t units, int32_t horizontalScale,
                             int32_t verticalScale, double zoom, int32_t rows) {
  Engine &e = NIST;
  const NistRecord &rec = *e.Type(9).List.at(static_cast<size_t>(recordIndex));
  double sx = horizontalScale, sy = verticalScale;
  if (units == 1) {
    sx *= 0.00039;
    sy *= 0.00039;
  } else if (units == 2) {
    sx *= 0.001;
    sy *= 0.001;
  }

  Bitmap &out = *e.POutputBitmapWithVectorFeatures;
  out.Clear();
  double z = zoom;
  int64_t width = source.Width(), height = source.Height();
  if (zoom == 0 || !std::isfinite(zoom)) {
    z = 1;
  } else {
    width = Rnd(static_cast<double>(width) * zoom);
    height = Rnd(static_cast<double>(height) * zoom);
  }
  if (!PixelCountAllowed(width, height)) width = height = 0;
  out.SetSize(static_cast<int>(width), static_cast<int>(height));
  e.ARect = {0, 0, out.Width(), out.Height()};
  StretchDraw(out, Rect{e.ARect.Left, e.ARect.Top, e.ARect.Right, e.ARect.Bottom}, source);
  const int64_t hout = out.Height();

  Canvas canvas(out);
  canvas.SetPenColor(kRed);
  canvas.SetPenWidth(static_cast<int>(Rnd(1.5 * z)));
  canvas.SetBrushClear();
  const int64_t r = Rnd(4 * z);

  const TextGrid &grid = rec.Minutiae;
  const int32_t count = std::min(rows, grid.Rows());
  for (int32_t k = 1; k < count; ++k) {
    const int32_t X = ToInt32Def(grid.At(1, k), 0), Y = ToInt32Def(grid.At(2, k), 0);
    const int32_t theta = ToInt32Def(grid.At(3, k), 0);
    const int64_t x = Rnd(X * sx), y = hout - Rnd(Y * sy);
    const double a = M_PI - theta * M_PI / 180;
    canvas.SetBrushSolid(kYellow);
    canvas.Ellipse(x - r, y - r, x + r, y + r);
    canvas.MoveTo(x, y);
    canvas.LineTo(x + Rnd(12 * z * std::cos(a)), y + Rnd(12 * z * std::sin(a)));
  }

  // Cores and deltas: the brush stays as the minutiae left it.
  canvas.SetPenWidth(2);
  // A Type-9 record read from XML has no whole-field core and delta texts.
  const bool xml = e.ANSI_NIST_ITL_Version_Binary_Or_XML == 1;
  const auto groups = [&](RecordText which, auto draw) {
    const std::string_view text = xml ? std::string_view() : NamedText(rec, which);
    const size_t n = text.empty() ? 0 : text.size() / 9 + 1;
    for (size_t g = 0; g < n; ++g) {
      const int64_t x = Rnd(GroupNumber(text, 9 * g) * sx), y = hout - Rnd(GroupNumber(text, 9 * g + 4) * sy);
      draw(x, y);
    }
  };
  groups(RecordText::CRP, [&](int64_t x, int64_t y) {
    canvas.SetPenColor(kRed);
    canvas.Ellipse(x - r, y - r, x + r, y + r);
    canvas.Rectangle(x - r, y - r, x + r, y + r);
  });
  // The triangle's corners at 30, 150 and -90 degrees (1/6 and 5/6 of pi as single-precision constants).
  const long double d = 6.0L * z, pi = 3.14159265358979323846264338327950288L;
  const long double angles[3] = {pi * 0.1666666716337204L, pi * 0.8333333134651184L, -pi / 2};
  groups(RecordText::DLT, [&](int64_t x, int64_t y) {
    canvas.SetPenColor(kGreen);
    canvas.Ellipse(x - r, y - r, x + r, y + r);
    int64_t px[3], py[3];
    for (int i = 0; i < 3; ++i) {
      px[i] = x + Rnd(static_cast<double>(d * std::cos(angles[i])));
      py[i] = y + Rnd(static_cast<double>(d * std::sin(angles[i])));
    }
    canvas.MoveTo(px[0], py[0]);
    canvas.LineTo(px[1], py[1]);
    canvas.LineTo(px[2], py[2]);
    canvas.LineTo(px[0], py[0]);
  });
  return out;
}

void RenderMinutiaeOverlay(NistRecord &r) {
  Engine &e = NIST;
  TypeState &t9 = e.Type(9);
  // The image under the overlay: of the records the readers reach by the Type-9 record's own IDC, that of
  // the last type in the order of search.
  const int32_t idc = IdcNumber(r.IDC_Text);
  NistRecord *image = nullptr;
  for (int type : kImageTypes)
    if (NistRecord *found = HeldRecordByIDC(type, idc)) image = found;
  // The overlay is drawn from that image's picture, which is brought up to date first, and from its scale.
  std::string inputs;
  Scale s;
  if (image) {
    RenderRecord(*image);
    s = ScaleOf(*image);
    inputs = std::to_string(image->Bitmap_Stamp) + ' ' + std::to_string(s.units) + ' ' + std::to_string(s.horizontal) +
             ' ' + std::to_string(s.vertical);
  }
  if (PictureCurrent(r, inputs)) return;
  r.Bitmap_Current = false;
  if (!r.Record_Bitmap) r.Record_Bitmap = std::make_unique<Bitmap>();
  if (!image) {
    // No image matches (any more): what a fresh read of the transaction shows.
    r.Record_Bitmap->Clear();
    if (r.Detail) {
      r.Detail->Image_PPI = r.Detail->Image_Depth = 0;
      r.Detail->Image_Comment.clear();
    }
    return MarkDrawn(r, std::move(inputs));
  }
  RecordDetail &rd = r.Texts();
  if (image->Detail) {
    rd.Image_PPI = image->Detail->Image_PPI;
    rd.Image_Depth = image->Detail->Image_Depth;
    rd.Image_Comment = image->Detail->Image_Comment;
  } else {
    rd.Image_PPI = rd.Image_Depth = 0;
    rd.Image_Comment.clear();
  }
  if (image->Record_Bitmap) r.Record_Bitmap->Assign(*image->Record_Bitmap);
  else r.Record_Bitmap->Clear();
  const auto at = std::find_if(t9.List.begin(), t9.List.end(), [&](const auto &p) { return p.get() == &r; });
  if (at != t9.List.end() && NamedText(r, RecordText::FMT) == "S") {
    const auto index = static_cast<int32_t>(at - t9.List.begin());
    const int32_t rows = r.Minutiae.Rows();
    Bitmap &drawn = DrawMinutiasForType9(index, *r.Record_Bitmap, s.units, s.horizontal, s.vertical, 1.0, rows);
    r.Record_Bitmap->Swap(drawn);
    drawn.Clear();  // the work bitmap only carries the picture to its record
  }
  MarkDrawn(r, std::move(inputs));
}

}  // namespace corvane

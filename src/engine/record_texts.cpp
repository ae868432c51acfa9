// The named texts of a record, read from the fields that carry them.
#include <algorithm>
#include <array>
#include <string>

#include "engine.h"
#include "lasting.h"

namespace corvane {

namespace {

constexpr int kNone = 0;
constexpr size_t kTexts = static_cast<size_t>(RecordText::MRC) + 1;
using Rows = std::array<int, kTexts>;

// Row of each named text, in RecordText order.
//                            IMP FGP ISR HLL VLL SLC THPS TVPS CA IMT IMD PCN IMR SIG FMT OFR FPC CRP DLT MIN RDG MRC
constexpr Rows kFingerprint{ 3,  4,  5,  6,  7,  0,  0,   0,   8, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
constexpr Rows kUserDefined{ 0,  0,  0,  7,  8,  0,  0,   0,   9, 3,  4,  5,  6,  0,  0,  0,  0,  0,  0,  0,  0,  0};
constexpr Rows kSignature{   0,  0,  5,  6,  7,  0,  0,   0,   4, 0,  0,  0,  0,  3,  0,  0,  0,  0,  0,  0,  0,  0};
constexpr Rows kMinutiae{    3,  6,  0,  0,  0,  0,  0,   0,   0, 0,  0,  0,  0,  0,  4,  5,  7,  8,  9, 10, 11, 12};
constexpr Rows kTaggedImage{ 0,  0,  0,  6,  7,  8,  9,  10,  11, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
constexpr Rows kNoTexts{};

const Rows &RowsFor(int type) {
  if (type >= 3 && type <= 6) return kFingerprint;
  if (type == 7) return kUserDefined;
  if (type == 8) return kSignature;
  if (type == 9) return kMinutiae;
  if (type == 10 || (type >= 13 && type <= 17) || type == 19 || type == 20) return kTaggedImage;
  return kNoTexts;
}

}  // namespace

int NamedTextField(int recordType, RecordText which) { return RowsFor(recordType)[static_cast<size_t>(which)]; }

std::string_view NamedText(const NistRecord &rec, RecordText which) {
  if (which == RecordText::FMT && rec.Detail && rec.Detail->FMT_Replaced) return rec.Detail->FMT_Text;
  const int row = NamedTextField(rec.RecordType, which);
  return row == kNone ? std::string_view() : rec.Field_Grid.HeldValue(row);
}

std::string_view DrawnFieldText(std::string_view text) {
  if (!NIST.NIST_XML_Doc) return text;
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  std::string_view digits = text;
  const bool minus = digits.front() == '-';
  if (minus || digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return text;
  const size_t nonzero = digits.find_first_not_of('0');
  if (minus && nonzero != std::string_view::npos) return text;  // only a zero may carry a '-'
  return digits.substr(std::min(nonzero, digits.size() - 1));
}

std::string_view DrawnText(const NistRecord &rec, RecordText which) { return DrawnFieldText(NamedText(rec, which)); }

std::string_view FGPText(const NistRecord &rec, int part) {
  if (rec.RecordType < 3 || rec.RecordType > 6 || part < 1 || part > 6) return {};
  // A record read from XML keeps the six parts as read: its field joins them with ", ".
  static const Lasting<std::array<std::string, 6>> kParts(
      std::array<std::string, 6>{"FGP1_Text", "FGP2_Text", "FGP3_Text", "FGP4_Text", "FGP5_Text", "FGP6_Text"});
  if (rec.Detail) {
    const auto &items = rec.Detail->Item_Texts;
    if (const auto it = items.find((*kParts)[static_cast<size_t>(part - 1)]); it != items.end()) return it->second;
  }
  std::string_view text = NamedText(rec, RecordText::FGP);
  // A header too short to read leaves "0" for the field and for each of its parts.
  if (text.find(',') == std::string_view::npos) return text;
  for (int i = 1; i < part; ++i) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return {};
    text.remove_prefix(comma + 1);
  }
  return text.substr(0, text.find(','));
}

}  // namespace corvane

// Reading entry points and the record-type queries.
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine.h"
#include "platform.h"
#include "writers.h"
#include "xml_dom.h"
#include "xml_input.h"
#include "xml_reader.h"

namespace corvane {

namespace {

constexpr const char *kNotNistData = "Error: file does not contain valid NIST data.";
// What any other allocation failure of a call answers (the exception barrier's message for std::bad_alloc).
constexpr const char *kXmlOutOfMemory = "Error: internal failure: std::bad_alloc";

// Traditional bytes begin with the Type-1 tag, "1.0" ("1.001:", "1.01:"); no XML text begins so. Asked first:
// a byte of "<?xml" in its place further on does not make them XML.
bool LooksTraditional(const uint8_t *data, int32_t size) {
  return size >= 3 && data[0] == '1' && data[1] == '.' && data[2] == '0';
}

// XML text: first bytes that tell an encoding (a byte-order mark, "<?" in UTF-16, UTF-32 or EBCDIC), or a
// byte of "<?xml" in its place.
bool LooksLikeXml(const uint8_t *data, int32_t size) {
  if (HasXmlSignature(data, static_cast<size_t>(size))) return true;
  static const char kSignature[] = {'<', '?', 'x', 'm', 'l'};
  for (int32_t i = 0; i < 5 && i < size; ++i)
    if (data[i] == static_cast<uint8_t>(kSignature[i])) return true;
  return false;
}

// Everything a decode replaces. A read builds the new transaction while the held one waits here, and
// the two change places again if the decode fails.
struct HeldTransaction {
  ByteBlock Buffer;
  int32_t Buffer_Length = 0;
  int32_t ANSI_NIST_ITL_Version_Binary_Or_XML = 0;
  T_T1 T1Header;
  FieldTable StringGridInternal1;
  int32_t String_Grid_Internal2_Template_Number = 0;
  DictionaryRef StringGridInternal2_Template;  // the engine's, set before the decode: a decode may replace it
  std::array<TypeState, kTypeCount> Types;
  int32_t Corvane_Try_To_Decode_Binary_Field = 0;
  int32_t Position_In_Buffer = 0, Position_Start_Word = 0, Len_Field_Temporary = 0;
  TAG Tag_TF;
  std::string IDC_From_Currently_Read_Record;
  int32_t Minutiae_Decoded = 0;
  int32_t Record_Type_Number_Read_Record_Binary_Field = 0, IDC_Read_Record_Binary_Field = 0;
  const uint8_t *Binary_Field = nullptr;
  int32_t Binary_Field_Size = 0;
  std::string Binary_Field_Error_Message;
  int32_t Record_Type_Number_Read_Record_Exported_Txt_Fields = 0, IDC_Read_Record_Exported_Txt_Fields = 0;
  std::string String_For_Writing;
  int32_t Exported_Txt_Fields_Field_Size = 0;
};

// What a decode reads besides the bytes, the Type-1 record and the types' state.
void ExchangeDecodeState(Engine &e, HeldTransaction &h) noexcept {
  using std::swap;
  e.StringGridInternal1.Swap(h.StringGridInternal1);
  swap(e.String_Grid_Internal2_Template_Number, h.String_Grid_Internal2_Template_Number);
  e.StringGridInternal2_Template.swap(h.StringGridInternal2_Template);
  swap(e.Corvane_Try_To_Decode_Binary_Field, h.Corvane_Try_To_Decode_Binary_Field);
  swap(e.Position_In_Buffer, h.Position_In_Buffer);
  swap(e.Position_Start_Word, h.Position_Start_Word);
  swap(e.Len_Field_Temporary, h.Len_Field_Temporary);
  swap(e.Tag_TF, h.Tag_TF);
  e.IDC_From_Currently_Read_Record.swap(h.IDC_From_Currently_Read_Record);
  swap(e.Minutiae_Decoded, h.Minutiae_Decoded);
  swap(e.Record_Type_Number_Read_Record_Binary_Field, h.Record_Type_Number_Read_Record_Binary_Field);
  swap(e.IDC_Read_Record_Binary_Field, h.IDC_Read_Record_Binary_Field);
  swap(e.Binary_Field, h.Binary_Field);
  swap(e.Binary_Field_Size, h.Binary_Field_Size);
  e.Binary_Field_Error_Message.swap(h.Binary_Field_Error_Message);
  swap(e.Record_Type_Number_Read_Record_Exported_Txt_Fields, h.Record_Type_Number_Read_Record_Exported_Txt_Fields);
  swap(e.IDC_Read_Record_Exported_Txt_Fields, h.IDC_Read_Record_Exported_Txt_Fields);
  e.String_For_Writing.swap(h.String_For_Writing);
  swap(e.Exported_Txt_Fields_Field_Size, h.Exported_Txt_Fields_Field_Size);
}

void Exchange(Engine &e, HeldTransaction &h) {
  using std::swap;
  swap(e.Buffer, h.Buffer);  // the vectors trade storage: pointers into either block stay valid
  swap(e.Buffer_Length, h.Buffer_Length);
  swap(e.ANSI_NIST_ITL_Version_Binary_Or_XML, h.ANSI_NIST_ITL_Version_Binary_Or_XML);
  swap(e.T1Header, h.T1Header);
  swap(e.Types, h.Types);
  ExchangeDecodeState(e, h);
}

}  // namespace

namespace {

// After a decode beside the held transaction: every type whose binary change flag was 0 keeps its record
// objects (their addresses and bitmaps, which hosts may hold), now carrying the records just read.
void KeepRecordObjects(Engine &e, HeldTransaction &held) {
  for (size_t slot = 0; slot < e.Types.size(); ++slot) {
    TypeState &now = e.Types[slot], &before = held.Types[slot];
    if (before.Binary_Has_Changed == 1) continue;
    const int type = kRecordTypes[slot];
    now.HBitmaps_Created = RenderingStale(held.Types, type) ? 0 : before.HBitmaps_Created;
    const size_t n = std::min(now.List.size(), before.List.size());
    for (size_t i = 0; i < n; ++i) {
      // The two objects trade what the decode reads, so that the one let go takes the old record's storage.
      // The picture stays with the object kept; a stale type's pictures are all drawn again when next asked for.
      NistRecord &kept = *before.List[i], &read = *now.List[i];
      kept.SwapDecoded(read);
      if (!kept.Record_Bitmap) kept.Record_Bitmap.swap(read.Record_Bitmap);
      if (now.Headers == &read) now.Headers = &kept;
      std::swap(now.List[i], before.List[i]);
    }
  }
}

}  // namespace

size_t KeptBlockLimit(size_t transactionBytes) {
  constexpr size_t kKeptBlockBytes = size_t{8} << 20;
  return std::max(kKeptBlockBytes, 4 * transactionBytes);
}

int32_t AdoptBlock(ByteBlock &&block, int32_t length, bool newTransaction) {
  Engine &e = NIST;
  const ReleaseWatch watch;  // first, so that it ends after everything this call lets go
  block[static_cast<size_t>(length)] = 0;
  // On failure the block goes back to be the spare one it was taken as (or would have been made as).
  const auto keepAsSpare = [](ByteBlock &taken) noexcept {
    Engine &engine = NIST;
    if (engine.Spare_Buffer.capacity() == 0 &&
        taken.capacity() <= KeptBlockLimit(static_cast<size_t>(engine.Buffer_Length) + 1))
      engine.Spare_Buffer.swap(taken);
  };
  std::unique_ptr<HeldTransaction> held;
  try {
    held = std::make_unique<HeldTransaction>();
  } catch (...) {
    keepAsSpare(block);
    throw;
  }
  held->Buffer.swap(block);
  held->Buffer_Length = length;
  held->ANSI_NIST_ITL_Version_Binary_Or_XML = newTransaction ? 0 : e.ANSI_NIST_ITL_Version_Binary_Or_XML;
  held->StringGridInternal2_Template = e.StringGridInternal2_Template;
  // An edit's re-read fills what the edit before it let go; so does a read of a new transaction after edits,
  // which then lets the rest go.
  const bool kept = e.Spare_Storage_Held;
  if (kept) held->T1Header.CNT_Text.swap(e.Spare_CNT_Text);
  for (size_t slot = 0; slot < e.Types.size(); ++slot) {
    TypeState &fresh = held->Types[slot];
    const TypeState &now = e.Types[slot];
    fresh.Binary_Has_Changed = newTransaction ? 1 : now.Binary_Has_Changed;
    fresh.Txt_Has_Changed = newTransaction ? 1 : now.Txt_Has_Changed;
    fresh.Number_Of_Records = now.Number_Of_Records;
    fresh.Largest_IDC = now.Largest_IDC;
    if (kept) TakeTypeStorage(fresh, slot);
  }
  // From here `held` holds the old transaction and the engine the new one, whose objects are all new (or kept
  // from the edit before).
  Exchange(e, *held);
  try {
    NISTDecode();
  } catch (...) {
    Exchange(e, *held);
    keepAsSpare(held->Buffer);
    throw;
  }
  ReleaseWatch::Taken();
  if (newTransaction) {
    ReleaseXmlTransaction();
    ReleaseHandedOverText();
    KeepStorageAfterRead(held->Types, held->T1Header.CNT_Text);
  } else {
    KeepRecordObjects(e, *held);
    for (size_t slot = 0; slot < held->Types.size(); ++slot) KeepTypeStorage(held->Types[slot], slot);
    std::string &cnt = held->T1Header.CNT_Text;
    if (cnt.capacity() > e.Spare_CNT_Text.capacity()) e.Spare_CNT_Text.swap(cnt);
  }
  // The old block is kept for the next one unless it is larger than blocks kept for what is held now, or
  // smaller than a spare block that this one did not take (a file read into a block of its own); a spare block
  // larger than that limit goes.
  const size_t limit = KeptBlockLimit(static_cast<size_t>(length) + 1);
  if (e.Spare_Buffer.capacity() > limit) ByteBlock().swap(e.Spare_Buffer);
  ByteBlock &old = held->Buffer;
  if (old.capacity() > e.Spare_Buffer.capacity() && old.capacity() <= limit) e.Spare_Buffer.swap(old);
  return 1;
}

int32_t AdoptXmlDocument(std::unique_ptr<pugi::xml_document> doc, int64_t documentBytes, std::string_view parsedText) {
  Engine &e = NIST;
  const ReleaseWatch watch;  // first, so that it ends after everything this call lets go
  auto held = std::make_unique<HeldTransaction>();
  held->ANSI_NIST_ITL_Version_Binary_Or_XML = 1;
  held->StringGridInternal2_Template = e.StringGridInternal2_Template;
  for (size_t slot = 0; slot < e.Types.size(); ++slot) {
    TypeState &fresh = held->Types[slot];
    const TypeState &now = e.Types[slot];
    fresh.Binary_Has_Changed = 1;
    fresh.Txt_Has_Changed = 1;
    fresh.Number_Of_Records = now.Number_Of_Records;
    fresh.Largest_IDC = now.Largest_IDC;
  }
  // The engine gets the new model and document; the traditional block stays where it is until the read
  // succeeds.
  auto exchange = [&] {
    Exchange(e, *held);
    std::swap(e.Buffer, held->Buffer);
    std::swap(e.Buffer_Length, held->Buffer_Length);
    e.NIST_XML_Doc.swap(doc);
  };
  const int32_t lastIdc = e.Last_IDC, serialised = e.Buffer_Length_XML;
  const auto type1Read = e.XML_Type1_Read;  // the decode names the new document's element, which goes on failure
  exchange();
  try {
    NISTDecodeXML();
  } catch (...) {
    exchange();
    e.Last_IDC = lastIdc;
    e.XML_Type1_Read = type1Read;
    e.Buffer_Length_XML = serialised;  // the bytes handed out stay current
    throw;
  }
  ReleaseWatch::Taken();
  ReleaseTraditionalTransaction();
  ReleaseHandedOverText();
  // The text serialised from the document held before is kept for the next one by the blocks' bound.
  if (e.Buffer_XML.capacity() > KeptBlockLimit(parsedText.size() + 1)) ByteBlock().swap(e.Buffer_XML);
  doc.reset();  // the document held before, here rather than after the watch
  e.XML_Document_Bytes = documentBytes;
  e.XML_Parsed_Text = {parsedText.data(), parsedText.size(), 0};
  e.XML_Added_Text = 0;
  e.XML_Added_Values.clear();
  return 1;
}

struct RereadState {
  // What the decode replaces, set aside: of the types' state only the lists and indexes of the types that have
  // records (the others' are empty), which trade places; the rest of each type's state is copied.
  HeldTransaction held;
  struct TypeScalars {
    int32_t Record, Binary_Has_Changed, Txt_Has_Changed, Number_Of_Records, Largest_IDC, FileCount, HBitmaps_Created;
    NistRecord *Headers;
    bool IDC_Index_Valid;
  };
  std::array<TypeScalars, kTypeCount> scalars;
  std::array<uint8_t, kTypeCount> traded;  // the slots whose lists trade places, `tradedCount` of them
  size_t tradedCount = 0;
};

void RereadStateDelete::operator()(RereadState *state) const noexcept { delete state; }

void ReReadXmlModel(bool type1Unchanged) {
  Engine &e = NIST;
  // A Type-1 record read from the element the edit left as it was stays: reading it again gives the same.
  const bool keepType1 = type1Unchanged && e.XML_Type1_Read.element;
  if (!e.Reread_State) e.Reread_State.reset(new RereadState);
  RereadState &s = *e.Reread_State;
  HeldTransaction &held = s.held;  // what the re-read before put aside, to be filled anew
  held.String_Grid_Internal2_Template_Number = e.String_Grid_Internal2_Template_Number;
  held.StringGridInternal2_Template = e.StringGridInternal2_Template;
  const bool spare = e.Spare_Storage_Held;
  size_t traded = 0;
  for (size_t slot = 0; slot < e.Types.size(); ++slot) {
    const TypeState &now = e.Types[slot];
    s.scalars[slot] = {now.Record,      now.Binary_Has_Changed, now.Txt_Has_Changed, now.Number_Of_Records,
                       now.Largest_IDC, now.FileCount,          now.HBitmaps_Created, now.Headers,
                       now.IDC_Index_Valid};
    if (now.List.empty() && now.IDC_Index.empty()) continue;  // a type without records takes no storage here
    TypeState &fresh = held.Types[slot];
    fresh.List.clear();  // what a failed re-read read
    fresh.IDC_Index.clear();
    if (spare) TakeTypeStorage(fresh, slot);
    s.traded[traded++] = static_cast<uint8_t>(slot);
    if (now.Binary_Has_Changed == 1) continue;
    // A kept type's records are read into objects of their own (those the re-read before let go, when kept), as
    // into kept objects: no payload is decoded, and the reader clears what it reads. Once the whole model is
    // read, each takes its record's payload and picture from the held object.
    std::vector<std::unique_ptr<NistRecord>> &kept = e.Spare_Records[slot];
    const size_t count = now.List.size();
    const size_t taken = spare ? std::min(kept.size(), count) : 0;
    fresh.List.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      std::unique_ptr<NistRecord> rec = i < taken ? std::move(kept[i]) : nullptr;
      fresh.List.push_back(rec ? std::move(rec) : std::make_unique<NistRecord>(kRecordTypes[slot]));
    }
  }
  s.tradedCount = traded;
  auto trade = [&] {
    for (size_t i = 0; i < traded; ++i) {
      TypeState &now = e.Types[s.traded[i]], &aside = held.Types[s.traded[i]];
      now.List.swap(aside.List);
      now.IDC_Index.swap(aside.IDC_Index);
    }
    ExchangeDecodeState(e, held);
  };
  const int32_t lastIdc = e.Last_IDC, bytesLength = e.Buffer_Length_XML;
  trade();
  for (size_t i = 0; i < traded; ++i) {  // the objects these named are set aside (a type without records names none)
    e.Types[s.traded[i]].Headers = nullptr;
    e.Types[s.traded[i]].IDC_Index_Valid = false;
  }
  if (keepType1) {
    e.StringGridInternal1.Swap(held.StringGridInternal1);  // the Type-1 table stays too
  } else {
    // The Type-1 record read replaces the held one, which moves aside (a move costs a third of a trade); the
    // content list's storage put aside before is the next one's.
    std::string listStorage = std::move(held.T1Header.CNT_Text);
    held.T1Header = std::move(e.T1Header);
    e.T1Header.CNT_Text = std::move(listStorage);
  }
  try {
    NISTDecodeXML(false, keepType1);
  } catch (...) {
    if (keepType1) e.StringGridInternal1.Swap(held.StringGridInternal1);
    trade();
    for (size_t slot = 0; slot < e.Types.size(); ++slot) {
      TypeState &t = e.Types[slot];
      const RereadState::TypeScalars &was = s.scalars[slot];
      t.Record = was.Record;
      t.Binary_Has_Changed = was.Binary_Has_Changed;
      t.Txt_Has_Changed = was.Txt_Has_Changed;
      t.Number_Of_Records = was.Number_Of_Records;
      t.Largest_IDC = was.Largest_IDC;
      t.FileCount = was.FileCount;
      t.HBitmaps_Created = was.HBitmaps_Created;
      t.Headers = was.Headers;
      t.IDC_Index_Valid = was.IDC_Index_Valid;
    }
    // A type that had no records before has none again: what the failed decode read into it goes.
    for (size_t slot = 0, i = 0; slot < e.Types.size(); ++slot) {
      if (i < traded && s.traded[i] == slot) {
        ++i;
        continue;
      }
      std::vector<std::unique_ptr<NistRecord>>().swap(e.Types[slot].List);
      std::vector<std::pair<int32_t, int32_t>>().swap(e.Types[slot].IDC_Index);
    }
    if (!keepType1) {
      e.T1Header = std::move(held.T1Header);
      e.XML_Type1_Read = {};  // the record is as it was, but its element is read again by the next re-read
    }
    e.Last_IDC = lastIdc;
    e.Buffer_Length_XML = bytesLength;
    throw;
  }
  // Nothing below allocates.
  for (size_t i = 0; i < traded; ++i) {
    const size_t slot = s.traded[i];
    if (s.scalars[slot].Binary_Has_Changed == 1) continue;
    TypeState &now = e.Types[slot], &before = held.Types[slot];
    const size_t n = std::min(now.List.size(), before.List.size());
    const std::unique_ptr<NistRecord> *read = now.List.data(), *kept = before.List.data();
    for (size_t k = 0; k < n; ++k) read[k]->TakeXmlKept(*kept[k]);
  }
  // The objects let go, and the storage of the lists, wait for the next re-read to fill.
  for (size_t i = 0; i < traded; ++i)
    if (!held.Types[s.traded[i]].List.empty()) KeepTypeStorage(held.Types[s.traded[i]], s.traded[i]);
}

namespace {

// Upper estimates of what an XML read holds: the parsed copy of the bytes and the payloads decoded from
// them, a node per '<' (element, comment) and per '>' (the text that may follow a tag), an attribute per '='
// (pugixml's node and attribute objects), and a record object per record.
constexpr int64_t kNodeBytes = 64, kAttributeBytes = 48, kRecordBytes = 512;
// Texts from this size on have their markup sampled for the held transaction's estimate.
constexpr size_t kSampledFrom = size_t{1} << 20;

// How many of the bytes are '<' or '>', and how many '='.
std::pair<int64_t, int64_t> CountMarkup(const uint8_t *data, size_t size) {
  int64_t angles = 0, equals = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), eq = _mm_set1_epi8('=');
  // Per-byte counts in 8-bit lanes, summed before any lane can pass 255.
  while (i + 16 <= size) {
    __m128i angleCounts = _mm_setzero_si128(), eqs = _mm_setzero_si128();
    for (int n = 0; n < 255 && i + 16 <= size; ++n, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
      angleCounts = _mm_sub_epi8(angleCounts, _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
      eqs = _mm_sub_epi8(eqs, _mm_cmpeq_epi8(v, eq));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_sad_epu8(angleCounts, zero), b = _mm_sad_epu8(eqs, zero);
    angles += _mm_cvtsi128_si32(a) + _mm_extract_epi16(a, 4);
    equals += _mm_cvtsi128_si32(b) + _mm_extract_epi16(b, 4);
  }
#endif
  for (; i < size; ++i) {
    angles += data[i] == '<' || data[i] == '>';
    equals += data[i] == '=';
  }
  return {angles, equals};
}

void ReportXmlMemoryLimit() {
  NISTErrorHandler("Error: the XML transaction would take more memory than the limit of " +
                   std::to_string(NIST.XML_Memory_Limit) + " bytes.");
}

bool WithinXmlMemoryLimit(int64_t estimate) {
  if (estimate <= NIST.XML_Memory_Limit) return true;
  ReportXmlMemoryLimit();
  return false;
}

// The document element is the transaction package and holds the package information record.
bool IsTransactionPackage(XmlNode root) {
  if (!root.Named("itl:NISTBiometricInformationExchangePackage")) return false;
  for (XmlNode n = root.FirstChild(); n; n = n.NextSibling())
    if (XmlRecordTypeOf(n) == 1) return true;
  return false;
}

// Parses XML bytes (no DTD, no entity expansion, nothing loaded) and reads them; a text that does not parse
// or is not a transaction, or whose document or records would pass the memory limit, changes nothing.
int32_t ReadXml(const uint8_t *data, size_t size) {
  XmlInput input;
  switch (DecodeXmlInput(data, size, NIST.XML_Memory_Limit, input)) {
    case XmlInputStatus::Ok: break;
    case XmlInputStatus::NotXml: NISTErrorHandler(kNotNistData); return 0;
    case XmlInputStatus::OutOfMemory: NISTErrorHandler(kXmlOutOfMemory); return 0;
    case XmlInputStatus::OverLimit: ReportXmlMemoryLimit(); return 0;
  }
  // The estimates go by the UTF-8 text that is parsed. The markup is counted only when its most (every byte
  // a node) could pass the limit: the checks then decide as they would on the counts. A converted text is
  // counted before the parse changes it in place.
  const bool converted = input.Data() != data;
  data = input.Data();
  size = input.Size();
  const int64_t bytes = static_cast<int64_t>(size);
  int64_t estimate = bytes * 7 / 4 + std::max(kNodeBytes, kAttributeBytes) * bytes;
  bool counted = false;
  int64_t markup = 0;  // the nodes' and attributes' share of the estimate, once counted
  auto count = [&] {
    const auto [angles, equals] = CountMarkup(data, size);
    markup = kNodeBytes * angles + kAttributeBytes * equals;
    estimate = bytes * 7 / 4 + markup;
    counted = true;
  };
  // The held transaction's estimate (ReleaseWatch) counts the document: its text, the payloads decoded from
  // it and, for a text large enough that they may matter, its nodes and attributes from the markup of evenly
  // spread samples of the text (a whole count would cost a read of small records a tenth of its time).
  if (!counted && size >= kSampledFrom) {
    constexpr size_t kSamples = 64, kWindow = 4096;
    int64_t angles = 0, equals = 0;
    for (size_t k = 0; k < kSamples; ++k) {
      const auto [a, e] = CountMarkup(data + (size - kWindow) / (kSamples - 1) * k, kWindow);
      angles += a;
      equals += e;
    }
    const int64_t scale = bytes / static_cast<int64_t>(kSamples * kWindow);
    markup = (kNodeBytes * angles + kAttributeBytes * equals) * scale;
  }
  if (converted || estimate > NIST.XML_Memory_Limit) count();
  if (!WithinXmlMemoryLimit(estimate)) return 0;
  std::unique_ptr<pugi::xml_document> doc;
  std::string_view parsedText;
  switch (ParseXmlDocument(input, doc, &parsedText)) {
    case XmlParseStatus::Ok: break;
    case XmlParseStatus::NotXml: NISTErrorHandler(kNotNistData); return 0;
    case XmlParseStatus::OutOfMemory: NISTErrorHandler(kXmlOutOfMemory); return 0;
  }
  const XmlNode root = DocumentElement(doc.get());
  if (!IsTransactionPackage(root)) {
    NISTErrorHandler(kNotNistData);
    return 0;
  }
  // Likewise the records, of which there are at most one per four bytes ("<a/>").
  int64_t records = bytes / 4;
  if (estimate + kRecordBytes * records > NIST.XML_Memory_Limit) {
    records = 0;
    for (XmlNode n = root.FirstChild(); n; n = n.NextSibling())
      if (XmlRecordTypeOf(n) != 0) ++records;
  }
  if (estimate + kRecordBytes * records > NIST.XML_Memory_Limit && !counted) count();
  if (!WithinXmlMemoryLimit(estimate + kRecordBytes * records)) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";  // what the read reports from here on is its own
  return AdoptXmlDocument(std::move(doc), bytes * 7 / 4 + markup, parsedText);
}

}  // namespace

ByteBlock TakeSpareBlock(size_t size, bool forEdit) {
  Engine &e = NIST;
  ByteBlock block;
  block.swap(e.Spare_Buffer);
  const size_t limit = KeptBlockLimit(size);
  if (block.capacity() > limit) ByteBlock().swap(block);  // an earlier, larger transaction's: let go first
  if (block.capacity() < size) {
    // A new block gets room for the edits that may follow, so that the two blocks keep taking turns: half
    // as much again (a read's block too: it is the first one edits take). Room costs no memory until it is
    // filled. An edited transaction's block gets at least four more of what this edit adds (an image
    // inserted is seldom the last), and at least the held block's room, so that both blocks grow together
    // instead of each in its turn. A held block far larger than the transaction is an earlier
    // transaction's (a new one is being built): the new block gets half as much again, so that when the
    // transaction outgrows the held block only that one is made anew.
    size_t room = size + size / 2;
    if (forEdit) {
      const size_t held = e.Buffer_Length > 0 ? static_cast<size_t>(e.Buffer_Length) + 1 : 0;
      const size_t added = size > held ? size - held : 0;
      const size_t heldRoom = e.Buffer.capacity();
      room = std::max(room, size + 4 * added);
      room = std::max(room, heldRoom / 4 >= room ? heldRoom + heldRoom / 2 : heldRoom);
    }
    room = std::min(room, limit);  // no more than a block is kept with
    ByteBlock fresh;
    try {
      fresh.reserve(room);
    } catch (const std::bad_alloc &) {
      fresh.reserve(size);  // the room to grow is a guess; the size is what the transaction needs
    }
    block.swap(fresh);
  }
  // The block's size is what its transactions have filled so far: only pages past it can be new.
  const size_t filled = block.size();
  if (size > filled) {
    block.resize(size);
    PrefaultPages(block.data() + filled, size - filled);
  }
  return block;
}

int32_t ReadTraditionalBlock(ByteBlock &&block, int32_t length) {
  NIST.NIST_Last_Error_Message = "OK. No error";  // what the decode reports is the read's own
  return AdoptBlock(std::move(block), length, true);
}

int32_t ReadNISTFromMemory(const uint8_t *data, int32_t size) {
  StartEngine();
  if (!data || size < 1) {
    NISTErrorHandler(kNotNistData);
    return 0;
  }
  if (LooksTraditional(data, size)) {
    // The new block is built before the old one goes: a host may pass the library's own bytes back in.
    ByteBlock block;
    try {
      block = TakeSpareBlock(static_cast<size_t>(size) + 1, false);
    } catch (const std::bad_alloc &) {
      NISTErrorHandler("Error: malloc for buffer failed");
      return 0;
    }
    std::memcpy(block.data(), data, static_cast<size_t>(size));
    return ReadTraditionalBlock(std::move(block), size);
  }
  if (LooksLikeXml(data, size)) return ReadXml(data, static_cast<size_t>(size));
  NISTErrorHandler(kNotNistData);
  return 0;
}

int32_t ReadNISTFromFile(const char *fileName) {
  StartEngine();
  const std::string name = fileName ? fileName : "";
  const bool xml = LowerExtension(name) == ".xml";
  ByteBlock bytes;
  // A traditional transaction is read in place: its block gets room for the edits that may follow.
  switch (ReadWholeFile(name, bytes, 1, !xml)) {
    case FileReadStatus::NotFound:
      NISTErrorHandler("Error: file not found. Unable to read file:\n" + name);
      return 0;
    case FileReadStatus::Folder:  // as any other file that is not a regular one
    case FileReadStatus::NotAccessible:
      NISTErrorHandler("Error: file not accessible. Unable to read file:\n" + name);
      return 0;
    case FileReadStatus::Ok:
      break;
  }
  const auto size = static_cast<int32_t>(bytes.size() - 1);  // the file, then the spare byte
  if (xml) return ReadXml(bytes.data(), static_cast<size_t>(size));
  if (LooksTraditional(bytes.data(), size))
    return ReadTraditionalBlock(std::move(bytes), size);  // read in place, without a second copy
  return ReadNISTFromMemory(bytes.data(), size);
}

namespace {

// The records of the type that the read counts: the Type-1 record once read, the objects of any other type. A
// record the read made no object for (one cut before its data) is not counted, and does not exist.
int32_t CountedRecords(int32_t recordType) {
  if (TypeSlot(recordType) < 0) return 0;
  const TypeState &t = NIST.Type(recordType);
  if (t.Record != 1) return 0;
  return recordType == 1 ? 1 : static_cast<int32_t>(t.List.size());
}

}  // namespace

int32_t CheckIfRecordTypeExists(int32_t recordType) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  return CountedRecords(recordType) > 0 ? 1 : 0;
}

int32_t ReadNumberOfRecords(int32_t recordType) {
  if (!TransactionLoaded()) return 0;
  NIST.NIST_Last_Error_Message = "OK. No error";
  const int32_t count = CountedRecords(recordType);
  if (count == 0) NISTErrorHandler(RecordTypeNotFoundMessage(recordType));
  return count;
}

int32_t ReadIDCofRecord(int32_t recordType, int32_t recordIndex) {
  if (!TransactionLoaded()) return -1;
  NIST.NIST_Last_Error_Message = "OK. No error";
  if (CountedRecords(recordType) == 0) {
    NISTErrorHandler(RecordTypeNotFoundMessage(recordType));
    return -1;
  }
  if (recordType == 1) return -1;
  const auto &list = NIST.Type(recordType).List;
  const int64_t i = int64_t{recordIndex} - 1;
  if (i < 0 || i >= static_cast<int64_t>(list.size())) return -1;
  return IdcNumber(list[static_cast<size_t>(i)]->IDC_Text);  // the IDC the record is reached by
}

}  // namespace corvane

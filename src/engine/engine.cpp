#include "engine.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include "codec_report.h"
#include "corvane_codecs.h"
#include "dictionary.h"
#include "platform.h"
#include "render.h"

namespace corvane {

Engine::Engine() { SetSpanSource(&Buffer); }
Engine::~Engine() = default;

// The engine's storage carries the engine's own name (corvane::NIST), so that every use of NIST reaches it as it
// would a plain global; a plain global would be destroyed by the C++ runtime at the process's exit, under a call
// still running on another thread (docs/life.md).
alignas(Engine) unsigned char gEngineStorage[sizeof(Engine)] __asm__("_ZN7corvane4NISTE");
[[maybe_unused]] Engine *const kEngineMade = new (gEngineStorage) Engine;

void EndEngine() noexcept { std::destroy_at(&NIST); }

int TypeSlot(int recordType) {
  if (recordType >= 1 && recordType <= 22) return recordType - 1;
  if (recordType == 98) return 22;
  if (recordType == 99) return 23;
  return -1;
}

void NISTErrorHandler(const std::string &message) {
  if (NIST.Messages_Kept) NIST.Messages_Kept->push_back({message, false});
  if (NIST.NIST_Error_Handler == 1) ShowMessage(message);
  NIST.NIST_Last_Error_Message = message;
}

void ReportInternalFailure(const char *what) noexcept {
  try {
    NISTErrorHandler(std::string("Error: internal failure: ") + what);
    return;
  } catch (...) {
  }
  NIST.NIST_Last_Error_Message.SetShortOfMemory();
  if (NIST.NIST_Error_Handler == 1) {
    static constexpr char kLine[] = "Error: internal failure: std::bad_alloc\n";
    static_assert(std::string_view(kLine).substr(0, sizeof kLine - 2) == kOutOfMemoryMessage);
    ShowLine({kLine, sizeof kLine - 1});
  }
}

namespace {

// A codec's diagnostic line is shown as the report mode says; the call that ran the codec reports its own
// result, so the line is not kept as the last error.
// The hook is called from the codecs' C code, which no exception may cross: short of memory, a line is not
// kept, and is shown in two writes.
void ShowCodecLine(const char *line) noexcept {
  try {
    if (NIST.Messages_Kept) NIST.Messages_Kept->push_back({line, true});
  } catch (...) {
  }
  if (NIST.NIST_Error_Handler != 1) return;
  try {
    ShowMessage(line);
  } catch (...) {
    ShowLine(line);
    ShowLine("\n");
  }
}

[[maybe_unused]] const bool kCodecLinesShown = (codec_set_report_hook(ShowCodecLine), true);

}  // namespace

std::string RecordTypeNotFoundMessage(int recordType) {
  return "Error: Record Type-" + IntToStr(recordType) + " was not found in NIST file.\nUnable to Read Record";
}

bool TransactionLoaded() {
  if (NIST.ANSI_NIST_ITL_Version_Binary_Or_XML == 1 ? NIST.NIST_XML_Doc && NIST.NIST_XML_Doc->document_element()
                                                    : NIST.Buffer_Length > 0)
    return true;
  NISTErrorHandler(kNotLoadedMessage);
  return false;
}

void Type2FieldNameReload(int32_t /*templateNumber*/) {
  NIST.StringGridInternal2_Template = FieldDictionaryFor(2, NIST.ANSI_NIST_ITL_Version_Binary_Or_XML);
}

void NIST_Engine_Create() {
  Engine &e = NIST;
  e.ANSI_NIST_ITL_Version_Binary_Or_XML = 0;
  e.SEP = ", ";
  if (e.XML_Memory_Limit <= 0) e.XML_Memory_Limit = std::max<int64_t>(PhysicalMemoryBytes() / 2, int64_t{256} << 20);
  e.INI_FilePath = HomeFolder();
  e.INI_Lib_FileName.clear();
  if (!e.INI_FilePath.empty()) {
    e.INI_FilePath += "Library/Application Support/Veltrane/Corvane/";
    if (ForceDirectories(e.INI_FilePath)) e.INI_Lib_FileName = e.INI_FilePath + "Corvane.ini";
  }
  e.Type1_Record_Number_Of_Fields = 19;
  e.Type1_Record_1_01 = 0;
  e.Type1_Record_1_01_IDC_Double_Digit = 0;
  IniKey keys[] = {{"type1_record_number_of_fields", &e.Type1_Record_Number_Of_Fields},
                   {"type1_record_1_01", &e.Type1_Record_1_01},
                   {"type1_record_1_01_IDC_double_digit", &e.Type1_Record_1_01_IDC_Double_Digit}};
  ReadIniIntegers(e.INI_Lib_FileName, "Corvane", keys, std::size(keys));
  // The Type-1 table needs its 18 labelled rows, and the position arrays hold fields up to 1024.
  if (e.Type1_Record_Number_Of_Fields < 19) e.Type1_Record_Number_Of_Fields = 19;
  if (e.Type1_Record_Number_Of_Fields > 1025) e.Type1_Record_Number_Of_Fields = 1025;

  if (!e.Report_Mode_Chosen) e.NIST_Error_Handler = 1;
  e.NIST_Last_Error_Message = "OK. No error";
  e.Buffer.clear();
  e.Buffer_Length = 0;
  e.StringGridInternal1 = FieldTable(Type1FieldDictionary(e.Type1_Record_Number_Of_Fields, 0));
  e.XML_Type1_Read = {};
  for (auto &t : e.Types) t.List.clear();
  e.Col_Widths_0 = 40;
  e.Col_Widths_1 = 100;
  e.Col_Widths_2 = 300;
  e.String_Grid_Internal2_Template_Number = 1;
  Type2FieldNameReload(e.String_Grid_Internal2_Template_Number);
  for (int n : kRecordTypes)
    if (n >= 3 && n != 9) e.PTypeRecordBitmap[static_cast<size_t>(TypeSlot(n))] = std::make_unique<Bitmap>();
  e.POutputBitmapWithVectorFeatures = std::make_unique<Bitmap>();
  AllNISTHasChanged(1);
}

void StartEngine() {
  if (NIST.NIST_Initialized) return;
  NIST_Engine_Create();
  NIST.NIST_Initialized = true;
}

void ReleaseXmlTransaction() {
  Engine &e = NIST;
  e.NIST_XML_Doc.reset();
  e.XML_Document_Bytes = 0;
  e.XML_Parsed_Text = {};
  e.XML_Added_Text = 0;
  e.XML_Added_Values.clear();
  ByteBlock().swap(e.Buffer_XML);
  e.Buffer_Length_XML = 0;
  e.TYPE_RECORD_NODE.fill(nullptr);
  e.XML_Type1_Read = {};
  e.Summary_Check_Storage.reset();
}

void ReleaseTraditionalTransaction() {
  Engine &e = NIST;
  ByteBlock().swap(e.Buffer);
  ByteBlock().swap(e.Spare_Buffer);
  e.Buffer_Length = 0;
  DropSpareRecords();
}

std::unique_ptr<NistRecord> TakeSpareRecord(int recordType, size_t place, const DictionaryRef &dict) {
  std::vector<std::unique_ptr<NistRecord>> &spare = NIST.Spare_Records[static_cast<size_t>(TypeSlot(recordType))];
  if (place >= spare.size() || !spare[place]) return nullptr;
  std::unique_ptr<NistRecord> rec = std::move(spare[place]);
  // A new object's members, the storage of its tables kept.
  FieldTable grid = std::move(rec->Field_Grid);
  grid.Reuse(dict);
  TextGrid minutiae = std::move(rec->Minutiae);
  static_assert(std::is_nothrow_default_constructible_v<FieldTable> &&
                std::is_nothrow_default_constructible_v<std::string>);  // NistRecord(int) throws nothing
  std::destroy_at(rec.get());  // made again in place: an assignment of a new one would move each member
  std::construct_at(rec.get(), recordType);
  rec->Field_Grid = std::move(grid);
  rec->Minutiae = std::move(minutiae);
  return rec;
}

void TakeTypeStorage(TypeState &fresh, size_t slot) noexcept {
  Engine &e = NIST;
  fresh.List.clear();
  fresh.List.swap(e.Spare_Lists[slot]);
  fresh.IDC_Index.clear();
  fresh.IDC_Index.swap(e.Spare_IDC_Index[slot]);
}

void KeepTypeStorage(TypeState &old, size_t slot) noexcept {
  constexpr size_t kKeptTexts = 4096;  // a record's texts beyond this go rather than wait for a record as large
  Engine &e = NIST;
  e.Spare_Storage_Held = true;
  std::vector<std::unique_ptr<NistRecord>> &spare = e.Spare_Records[slot];
  spare.clear();  // the objects the re-read did not take
  spare.swap(old.List);
  for (std::unique_ptr<NistRecord> &rec : spare) {
    if (!rec) continue;
    rec->Record_Bitmap.reset();
    rec->Bitmap_Current = false;
    rec->Bitmap_Messages.reset();
    rec->Detail.reset();
    rec->Field_Grid.ReleaseTextsOver(kKeptTexts);
    rec->Minutiae.Clear(kKeptTexts);  // its block stays in place for the next table, as the field table's
  }
  // The spare list's storage is the larger of the two left; so is the index's.
  if (old.List.capacity() > e.Spare_Lists[slot].capacity()) e.Spare_Lists[slot].swap(old.List);
  old.IDC_Index.clear();
  if (old.IDC_Index.capacity() > e.Spare_IDC_Index[slot].capacity()) e.Spare_IDC_Index[slot].swap(old.IDC_Index);
}

namespace {

// Storage cut to what it holds; kept as it is when memory is short for the copy.
template <class Storage>
void ShrinkStorage(Storage &storage) noexcept {
  try {
    storage.shrink_to_fit();
  } catch (...) {
  }
}

}  // namespace

void KeepStorageAfterRead(std::array<TypeState, kTypeCount> &old, std::string &oldCnt) noexcept {
  Engine &e = NIST;
  if (!e.Spare_Storage_Held) return;
  for (size_t slot = 0; slot < kTypeCount; ++slot) {
    const size_t most = 2 * e.Types[slot].List.size() + 64;
    e.Spare_Records[slot].clear();  // the objects the read did not take
    std::vector<std::unique_ptr<NistRecord>> &list = old[slot].List;
    list.clear();
    for (auto *kept : {&e.Spare_Records[slot], &e.Spare_Lists[slot]}) {
      if (list.capacity() > kept->capacity() && list.capacity() <= most) kept->swap(list);
      if (kept->capacity() > most) std::vector<std::unique_ptr<NistRecord>>().swap(*kept);
    }
    auto &index = e.Spare_IDC_Index[slot];
    old[slot].IDC_Index.clear();
    if (old[slot].IDC_Index.capacity() > index.capacity() && old[slot].IDC_Index.capacity() <= most)
      index.swap(old[slot].IDC_Index);
    if (index.capacity() > most) std::vector<std::pair<int32_t, int32_t>>().swap(index);
    // The read took storage kept from a larger transaction's lists: what it does not fill goes.
    TypeState &now = e.Types[slot];
    if (now.List.capacity() > most) ShrinkStorage(now.List);
    if (now.IDC_Index.capacity() > most) {
      now.IDC_Index_Valid = false;  // made again when first asked for
      std::vector<std::pair<int32_t, int32_t>>().swap(now.IDC_Index);
    }
  }
  const size_t listBytes = 2 * e.T1Header.CNT_Text.size() + 4096;
  oldCnt.clear();
  if (oldCnt.capacity() > e.Spare_CNT_Text.capacity() && oldCnt.capacity() <= listBytes) e.Spare_CNT_Text.swap(oldCnt);
  if (e.Spare_CNT_Text.capacity() > listBytes) std::string().swap(e.Spare_CNT_Text);
  if (e.Content_List_Scratch.capacity() > listBytes) std::string().swap(e.Content_List_Scratch);
  if (e.T1Header.CNT_Text.capacity() > listBytes) ShrinkStorage(e.T1Header.CNT_Text);
}

void DropSpareRecords() noexcept {
  Engine &e = NIST;
  e.Reread_State.reset();
  if (!e.Spare_Storage_Held) return;
  e.Spare_Storage_Held = false;
  for (auto &spare : e.Spare_Records) std::vector<std::unique_ptr<NistRecord>>().swap(spare);
  for (auto &list : e.Spare_Lists) std::vector<std::unique_ptr<NistRecord>>().swap(list);
  for (auto &index : e.Spare_IDC_Index) std::vector<std::pair<int32_t, int32_t>>().swap(index);
  std::string().swap(e.Spare_CNT_Text);
  std::string().swap(e.Content_List_Scratch);
}

int64_t HeldMemoryEstimate() {
  const Engine &e = NIST;
  constexpr int64_t kRecordBytes = 512;  // an object, its field table and texts
  int64_t records = 0;
  for (const TypeState &t : e.Types) records += static_cast<int64_t>(t.List.size());
  // The document less the payloads decoded from the text that edits removed (three bytes for four of base64),
  // with the values edits wrote, counted as a read counts its text: the text and the payloads decoded from it.
  const auto removed = static_cast<int64_t>(e.XML_Parsed_Text.removed / 4 * 3);
  const auto added = static_cast<int64_t>(e.XML_Added_Text / 4 * 7);
  const int64_t document = e.NIST_XML_Doc ? std::max<int64_t>(0, e.XML_Document_Bytes - removed) + added : 0;
  // The transaction's bytes, not the room of its blocks nor the serialised text: storage kept for the calls to
  // come to fill is no memory let go.
  return records * kRecordBytes + document + static_cast<int64_t>(BitmapBlockBytes()) + int64_t{e.Buffer_Length};
}

namespace {

// Room a read gives a block of `bytes` (half as much again), and what a block may keep past it when a hand-back
// cuts it.
size_t RoomFor(size_t bytes) { return bytes + bytes / 2; }
constexpr size_t kRoomSlack = size_t{64} << 10;

// At a hand-back, the byte blocks cut to what the held transaction needs: the spare block goes (the next edit
// takes one of the room it needs), the held one moves into a block of a read's room when its own is larger, a
// serialised text that is no longer current goes, and the pages of every block past what it holds go back to
// the system.
void CutBlocksToHeld() {
  Engine &e = NIST;
  const size_t held = e.Buffer_Length > 0 ? static_cast<size_t>(e.Buffer_Length) + 1 : 0;
  ByteBlock().swap(e.Spare_Buffer);
  if (e.Buffer.capacity() > RoomFor(held) + kRoomSlack && held > 0) {
    try {
      ByteBlock moved;
      moved.reserve(RoomFor(held));
      moved.resize(held);
      std::memcpy(moved.data(), e.Buffer.data(), held);
      // Record values are offsets into the block; image data and the last binary field handed out point in.
      const uint8_t *const begin = e.Buffer.data(), *const end = begin + held;
      const auto rebased = [&](const uint8_t *p) { return p >= begin && p < end ? moved.data() + (p - begin) : p; };
      for (TypeState &t : e.Types)
        for (const auto &rec : t.List)
          if (rec) rec->Binary_Data_Pointer = rebased(rec->Binary_Data_Pointer);
      e.Binary_Field = rebased(e.Binary_Field);
      e.Buffer.swap(moved);
    } catch (const std::bad_alloc &) {
      // the held block stays; its room's pages go below
    }
  }
  const size_t text = e.Buffer_Length_XML > 0 ? static_cast<size_t>(e.Buffer_Length_XML) + 1 : 0;
  if (text == 0 && e.Buffer_XML.capacity() > kRoomSlack) ByteBlock().swap(e.Buffer_XML);
  // Past what each block holds its pages go; its size tells the pages filled.
  for (auto [block, keep] : {std::pair{&e.Buffer, held}, std::pair{&e.Buffer_XML, text}}) {
    if (block->size() > keep) block->resize(keep);
    HandBackPages(block->data() + keep, block->capacity() - keep);
  }
}

}  // namespace

ReleaseWatch::~ReleaseWatch() {
  --NIST.Release_Watches;
  if (!outermost_) return;  // the watch open around this one does all, once what it spans is let go
  if (NIST.Changes_Taken == taken_ || std::uncaught_exceptions() > unwinding_) return;  // a failed call
  // Pixel blocks are kept only for pictures the held records may draw and do not hold now, one a picture, and
  // the WSQ work planes only while such a record is held and nothing large went.
  const size_t pictures = RenderedRecordCount();
  if (PooledBitmapBlockBytes() > 0) {
    try {
      KeepPooledBitmapBlocksFor(PictureBlockWords());
    } catch (const std::bad_alloc &) {
      KeepPooledBitmapBlocks(0);
    }
  }
  constexpr int64_t kLarge = int64_t{32} << 20, kFewMiB = int64_t{1} << 20;
  const int64_t after = HeldMemoryEstimate();
  const bool large = before_ - after >= kLarge;
  // The planes also go where they are more than twice the largest WSQ picture held, as a pixel block would.
  const size_t wsqKept = wsq_kept_pixels();
  if (large || pictures == 0 || (wsqKept > 0 && wsqKept / 2 > LargestWsqPicturePixels())) wsq_release_buffers();
  // What calls let go counts until it is at least half what an edit of the transaction now held takes again
  // (and a MiB): memory goes back once the transaction has shrunk by a third, so a series of edits neither keeps
  // what it let go nor takes pages back each time.
  int64_t &letGo = NIST.Memory_Let_Go;
  letGo = std::max<int64_t>(0, letGo + (before_ - after));
  // The bound is what an edit of the held transaction takes again (its bytes, records and document), not the
  // pictures drawn, which no edit draws again.
  const int64_t edited = after - static_cast<int64_t>(BitmapBlockBytes());
  const bool handBack = large || letGo >= std::max(kFewMiB, edited / 2);
  if (handBack) {
    CutBlocksToHeld();
    HandBackFreePages();
    letGo = 0;
  }
}

void ReleaseHandedOverText() {
  constexpr size_t kKept = size_t{64} << 10;
  if (NIST.Result_Text.capacity() > kKept) std::string().swap(NIST.Result_Text);
}

void AllNISTHasChanged(int32_t value) {
  for (auto &t : NIST.Types) t.Binary_Has_Changed = t.Txt_Has_Changed = value;
}

void ClearNIST(bool keepType1) {
  Engine &e = NIST;
  e.IDC_From_Currently_Read_Record.clear();
  e.Minutiae_Decoded = 0;
  e.Corvane_Try_To_Decode_Binary_Field = 1;
  e.Position_In_Buffer = 0;
  e.Type(1).Record = 0;

  if (!keepType1) {
    T_T1 &h = e.T1Header;
    // Nothing of the transaction read before stays: a text a read does not find is empty, as in a fresh process.
    std::string cnt = std::move(h.CNT_Text);  // its storage, for the decode that follows
    cnt.clear();
    std::destroy_at(&h);  // made again in place: an assignment of a new one would move each member
    std::construct_at(&h);
    h.CNT_Text = std::move(cnt);
    e.StringGridInternal1.ClearValues(true);
    e.XML_Type1_Read = {};
  }

  for (size_t slot = 0; slot < e.Types.size(); ++slot) {
    const int n = kRecordTypes[slot];
    if (n == 1) continue;
    TypeState &t = e.Types[slot];
    if (t.HBitmaps_Created != 0 && RenderingStale(e.Types, n)) t.HBitmaps_Created = 0;
    t.Record = 0;
    t.FileCount = 0;
    t.IDC_Index_Valid = false;
    if (t.Binary_Has_Changed == 1) {
      t.List.clear();
      t.Headers = nullptr;
      t.HBitmaps_Created = 0;
    }
  }
  e.Record_Type_Number_Read_Record_Binary_Field = -1;
  e.IDC_Read_Record_Binary_Field = -1;
  e.Record_Type_Number_Read_Record_Exported_Txt_Fields = -1;
  e.IDC_Read_Record_Exported_Txt_Fields = -1;
  e.Exported_Txt_Fields_Field_Size = 0;
  e.Binary_Field_Size = 0;
  e.Binary_Field = nullptr;
  e.String_For_Writing.clear();
}

namespace {

// (IDC number, place) of every record of a type, by number and then by place: the first record in list
// order with a given number comes first.
void BuildIDCIndex(TypeState &t) {
  t.IDC_Index.clear();
  t.IDC_Index.reserve(t.List.size());
  for (size_t i = 0; i < t.List.size(); ++i)
    t.IDC_Index.emplace_back(IdcNumber(t.List[i]->IDC_Text), static_cast<int32_t>(i));
  std::sort(t.IDC_Index.begin(), t.IDC_Index.end());
  t.IDC_Index_Valid = true;
}

const std::vector<std::pair<int32_t, int32_t>> &IDCIndexOf(TypeState &t) {
  if (!t.IDC_Index_Valid || t.IDC_Index.size() != t.List.size()) BuildIDCIndex(t);
  return t.IDC_Index;
}

}  // namespace

int32_t IdcNumber(std::string_view idcText) {
  const int32_t number = ToInt32Def(idcText, 1);
  return number < 0 ? 1 : number;  // a negative number is no IDC: -1 means no record, or a new one
}

int32_t RecordPlaceByIDC(int recordType, int32_t idc) {
  if (TypeSlot(recordType) < 0) return -1;
  const auto &index = IDCIndexOf(NIST.Type(recordType));
  auto it = std::lower_bound(index.begin(), index.end(), std::pair<int32_t, int32_t>(idc, INT32_MIN));
  return it != index.end() && it->first == idc ? it->second : -1;
}

NistRecord *HeldRecordByIDC(int recordType, int32_t idc) {
  if (TypeSlot(recordType) < 0 || NIST.Type(recordType).Record != 1) return nullptr;
  const int32_t place = RecordPlaceByIDC(recordType, idc);
  return place < 0 ? nullptr : NIST.Type(recordType).List[static_cast<size_t>(place)].get();
}

int64_t NewRecordIdc(int recordType, int64_t counter) {
  int64_t largest = counter;
  if (TypeSlot(recordType) >= 0 && NIST.Type(recordType).Record == 1) {
    const auto &index = IDCIndexOf(NIST.Type(recordType));
    if (!index.empty()) largest = std::max<int64_t>(largest, index.back().first);
  }
  return largest + 1;
}

int64_t HighestHeldIdc() {
  int64_t highest = -1;
  for (int type : kRecordTypes) {
    const TypeState &t = NIST.Type(type);
    if (type == 1 || t.Record != 1) continue;
    for (const auto &rec : t.List) highest = std::max<int64_t>(highest, IdcNumber(rec->IDC_Text));
  }
  return highest;
}

NistRecord *FindRecordByIDC(int recordType, int32_t idc) {
  Engine &e = NIST;
  TypeState &t = e.Type(recordType);
  e.Record_Found = 0;
  if (const int32_t place = RecordPlaceByIDC(recordType, idc); place >= 0) {
    e.Record_Found = 1;
    return t.List[static_cast<size_t>(place)].get();
  }
  NISTErrorHandler(RecordIdcNotFoundMessage(recordType, idc));
  return nullptr;
}

std::string IdcDisagreementMessage(std::string_view typeText, std::string_view own, const std::string_view *listed) {
  const std::string head =
      "Error: Record Type-" + std::string(typeText) + " Image designation character (IDC) = " + std::string(own);
  if (!listed) return head + "\nis not listed in\nType-1 record File content (CNT) field";
  return head + "\ndoes not match IDC specified in\nType-1 record File content (CNT) field where IDC = " +
         std::string(*listed);
}

std::string UndecodedRecordMessage(std::string_view typeText, std::string_view idcText) {
  return "Error: unable to decode Record Type = " + std::string(typeText) + ", IDC = " + std::string(idcText) +
         "\nExiting...";
}

std::string RecordIdcNotFoundMessage(int recordType, int32_t idc) {
  const std::string n = IntToStr(recordType);
  return "Error: Type-" + n + " record with supplied IDC (Image Designation Character) = " + IntToStr(idc) +
         " was not found in NIST file.\nUnable to Read Type-" + n + " Record";
}

}  // namespace corvane

// The engine: the one transaction held, its record model, and every process-wide setting.
// All state lives in one object, `NIST`, whose members carry the names used throughout the library.
// Its life, and every cache's: docs/life.md.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bitmap.h"
#include "field_table.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
}

namespace corvane {

constexpr uint8_t US = 0x1F, RS = 0x1E, GS = 0x1D, FS = 0x1C;

// Record types in engine order: 1 to 22, 98, 99.
constexpr int kTypeCount = 24;
constexpr std::array<int, kTypeCount> kRecordTypes = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                      13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};
// Slot of a record type in per-type arrays, -1 for a number that is no record type.
int TypeSlot(int recordType);

struct SummaryCheckStorage;
struct SummaryCheckStorageDelete {
  void operator()(SummaryCheckStorage *storage) const noexcept;
};
struct RereadState;
struct RereadStateDelete {
  void operator()(RereadState *state) const noexcept;
};

struct TAG {
  int32_t Tag_Record_Type = -1;
  int32_t Tag_Field_Number = -1;
};

// The Type-9 minutiae table: Rows() rows of kCols texts, row 0 the column headers. Each minutia's row keeps its
// items once, in one block with the rows' starts: its first four items as the field gives them, separated by US,
// and the items after them joined; the cells are found in that text when asked for. A record holds the table as
// one pointer, so that a minutia costs its bytes and one offset and a record one allocation. A table made empty
// keeps its block, which the next table made into it reuses when it is large enough (a record object kept for
// the next read).
class TextGrid {
 public:
  static constexpr int kCols = 7;
  TextGrid() = default;
  TextGrid(TextGrid &&) noexcept = default;
  TextGrid &operator=(TextGrid &&) noexcept = default;
  void Swap(TextGrid &other) noexcept { block_.swap(other.block_); }

  // Whether a table is made; an empty table has no rows.
  bool Present() const { return block_ && block_[kRowCount] > 0; }
  int Rows() const { return block_ ? static_cast<int>(block_[kRowCount]) : 0; }
  // The text of cell c of row r; "" outside the table and for every row of a table not filled.
  std::string_view At(int c, int r) const;
  // Makes the table of `minutiae` + 1 rows from `items`, the minutiae separated by RS (those past `minutiae`
  // ignored); `filled`: the rows' cells are read from them, otherwise every cell reads as "".
  void Make(int32_t minutiae, bool filled, std::string_view items);
  // Empties the table; its block stays unless it is larger than `keptBytes`.
  void Clear(size_t keptBytes) noexcept {
    if (block_ && static_cast<size_t>(block_[kBlockWords]) * sizeof(uint32_t) > keptBytes) block_.reset();
    else if (block_) block_[kRowCount] = 0;
  }

 private:
  // The block: its size in words, the rows, whether they are filled, the text's bytes, and in a filled table each
  // row's start in the text (row 1 first), then the text. A row's text is at most its bytes in the field, so the
  // text is less than 2 GiB.
  enum : size_t { kBlockWords, kRowCount, kFilledFlag, kTextSize, kStarts };
  std::unique_ptr<uint32_t[]> block_;
};

// The Type-1 record. Its field values live in `StringGridInternal1`.
struct T_T1 {
  int32_t LEN_Value = 0;
  std::string RCC_Text, VER_Text, VER_Major_Text, VER_Minor_Text, CNT_Text, CNT_First_Record_Category_Text;
  int32_t CNT_Record_Quantity = 0;
  std::vector<int32_t> CNT_Record_Type, CNT_Record_IDC;  // sized by the content-list upkeep
  std::string TOT_Text, DAT_Text, PRY_Text, DAI_Text, ORI_Text, TCN_Text, TCR_Text, NSR_Text, NTR_Text;
  std::string DOM_Text, DOM_Name_Text, DOM_Version_Text, GMT_Text, DCS_Text, DCS_Index_Text, DCS_Name_Text,
      DCS_Version_Text, APS_Text, APS_Organization_Text, APS_Name_Text, APS_Version_Text, ANM_Text,
      ANM_Destination_Text, ANM_Originating_Text, GNS_Text;
  int32_t LEN_Begin_Position = 0, LEN_End_Position = 0, CNT_Begin_Position = 0, CNT_End_Position = 0;
  int32_t Record_Begin_Position = 0, Record_End_Position = 0;
  // The positions of the fields (Field_Begin_Position, Field_End_Position) are those of StringGridInternal1.
  // The transaction ended inside the record, before its FS.
  bool Cut_Short = false;
  // Just past the last record the content list names, once a decode has read them all; -1 otherwise. Bytes
  // after it belong to no listed record.
  int32_t Listed_End_Position = -1;
  // The last listed record, when it is tagged and its LEN falls short of the FS its fields end with (a writer
  // that left the FS out of LEN): where it begins, and its LEN value [begin, end) with the separator after it;
  // -1 otherwise. Its end, and Listed_End_Position, are past that FS.
  int32_t Short_Last_Begin = -1, Short_Last_LEN_Begin = -1, Short_Last_LEN_End = -1;
  // What the decode reported where it stopped before the end of the last listed record (the Type-1 record, a
  // listed record unreadable, missing or not taken whole, or one the bytes end in); "" when it read them all.
  std::string Read_Stopped;
  // The listed record the read stopped in, when it is not the Type-1 record: its type (0 for none), the IDC its
  // content-list entry gives, and its place in its type's list (-1 when the reader made no object for it; it is
  // the last object of its type). Stopped_Cut: the bytes end inside it, before its FS.
  int32_t Stopped_Type = 0, Stopped_IDC = 0, Stopped_Index = -1;
  bool Stopped_Cut = false;
  // The records of Types 3 to 8 (type, place in its type's list) read since the last tagged record read whole:
  // only their lengths placed the records after them. Where the read stopped, one of them may have placed the
  // record it stopped in wrongly. Once the read stopped, whatever stopped it, the record read whole just before
  // the stop is among them when it is of Types 3 to 8 or holds image data, whose FS proves little. None of them
  // takes an edit that changes its length.
  std::vector<std::pair<int32_t, int32_t>> Unframed;
  // Every place the bytes disagree with the content list where the read goes on (a record whose IDC is not the
  // listed one, a record of an unknown type not found where it is listed) gives the records that keep their
  // length by Unframed's rule for that place (the record read whole just before it when it is of Types 3 to 8 or
  // holds image data; the run of Types 3 to 8 that placed it): each with what the read found at the first place
  // that named it ([reasonBegin, reasonEnd) of Read_Disagreed[reasonBlock]; the texts of the places that named a
  // record follow one another in blocks that are never moved, each twice as large as the one before, so that a
  // read that disagrees at every record never copies the texts already kept).
  struct LengthKept {
    int32_t type, place;
    size_t reasonBlock, reasonBegin, reasonEnd;
  };
  std::vector<std::string> Read_Disagreed;
  std::vector<LengthKept> Disagreed_Unframed;
  // The record's 1.001 fields after the first, which LEN_Begin_Position and LEN_End_Position give: each value
  // [begin, end) with the separator after it, in the record's order. Empty for a record with one.
  std::vector<std::pair<int32_t, int32_t>> LEN_Other_Positions;
  // A 1.001 field differs from the record's length to its FS (the read reported the first): every edit writes
  // the true length into each.
  bool LEN_Untrue = false;
  // The read's warning for a record without a 1.001 field, "" otherwise: no edit that changes the record (a field,
  // the content list) has a length field to write, so each is refused with it.
  std::string LEN_Missing;
};

// A message reported while a picture was drawn: a last-error message, or a line only shown (a codec's).
struct KeptMessage {
  std::string text;
  bool shownOnly = false;
};

// What only some records need, kept apart so that every other record stays small.
struct RecordDetail {
  // Type-9: field 4 as read, kept here only when the table, which shows the vendor label over it, holds another.
  std::string FMT_Text;
  bool FMT_Replaced = false;
  std::map<std::string, std::string> Item_Texts;  // a fingerprint record's finger positions as read from XML
  ByteBlock Owned_Binary_Data;                    // payload decoded by the XML reader, then one zero byte
  int32_t Image_PPI = 0, Image_Depth = 0;
  std::string Image_Comment;
};

// One record of Types 2 to 22, 98 and 99 (the classes T_T2 ... T_T99 share this layout). Field values and
// positions live in `Field_Grid`, which holds only the fields present; `Detail` is made on first use.
struct NistRecord {
  explicit NistRecord(int type) noexcept : RecordType(type) {}
  int32_t RecordType;
  int32_t LEN_Value = 0;
  std::string IDC_Text;

  const uint8_t *Binary_Data_Pointer = nullptr;  // into Buffer after a traditional read
  int32_t Binary_Data_Size = 0;
  int32_t LEN_Begin_Position = 0, LEN_End_Position = 0, Binary_Begin_Position = 0, Binary_End_Position = 0;
  int32_t Record_Begin_Position = 0, Record_End_Position = 0;
  // Record_Bitmap shows the record as it is when Bitmap_Current is set and the texts it was drawn from
  // (Bitmap_Inputs) are unchanged: header items of Types 3 to 8 are edited in place, without a decode.
  // Bitmap_Stamp tells the pictures drawn apart (Engine::Pictures_Drawn when it was drawn).
  bool Bitmap_Current = false;

  FieldTable Field_Grid;
  std::unique_ptr<Bitmap> Record_Bitmap;
  std::unique_ptr<RecordDetail> Detail;
  uint64_t Bitmap_Stamp = 0;
  std::string Bitmap_Inputs;
  // What drawing the picture reported, in order; each call that gives the picture again reports it again, so
  // the same call on the same record answers the same. Null when drawing it reported nothing.
  std::unique_ptr<std::vector<KeptMessage>> Bitmap_Messages;
  TextGrid Minutiae;  // Type-9 traditional: made when field 9.012 is read

  RecordDetail &Texts() {
    if (!Detail) Detail = std::make_unique<RecordDetail>();
    return *Detail;
  }
  // Takes from `kept`, the object a record had before the XML reader read its texts again into this one, what
  // that reader does not read again: the payload and the rest of its detail, and the picture with what drawing
  // it left. `kept` gets this object's. Allocates nothing.
  void TakeXmlKept(NistRecord &kept) noexcept {
    std::swap(Binary_Data_Pointer, kept.Binary_Data_Pointer);
    std::swap(Binary_Data_Size, kept.Binary_Data_Size);
    Record_Bitmap.swap(kept.Record_Bitmap);
    std::swap(Bitmap_Current, kept.Bitmap_Current);
    std::swap(Bitmap_Stamp, kept.Bitmap_Stamp);
    if (!Bitmap_Inputs.empty() || !kept.Bitmap_Inputs.empty()) Bitmap_Inputs.swap(kept.Bitmap_Inputs);
    Bitmap_Messages.swap(kept.Bitmap_Messages);
    if (!kept.Detail) return;
    if (Detail) Detail->Item_Texts.swap(kept.Detail->Item_Texts);  // the item texts just read stay
    else kept.Detail->Item_Texts.clear();
    Detail.swap(kept.Detail);
  }
  // Trades what a decode reads into a record (every member but the picture's: Record_Bitmap, Bitmap_Current,
  // Bitmap_Stamp, Bitmap_Inputs) with `other`.
  void SwapDecoded(NistRecord &other) noexcept {
    using std::swap;
    swap(RecordType, other.RecordType);
    swap(LEN_Value, other.LEN_Value);
    IDC_Text.swap(other.IDC_Text);
    swap(Binary_Data_Pointer, other.Binary_Data_Pointer);
    swap(Binary_Data_Size, other.Binary_Data_Size);
    swap(LEN_Begin_Position, other.LEN_Begin_Position);
    swap(LEN_End_Position, other.LEN_End_Position);
    swap(Binary_Begin_Position, other.Binary_Begin_Position);
    swap(Binary_End_Position, other.Binary_End_Position);
    swap(Record_Begin_Position, other.Record_Begin_Position);
    swap(Record_End_Position, other.Record_End_Position);
    Field_Grid.Swap(other.Field_Grid);
    Detail.swap(other.Detail);
    Minutiae.Swap(other.Minutiae);
  }
};

// The named texts of a record (IMP_Text, FGP_Text, HLL_Text, ...): the values of the fields that carry
// them in its record type (fixed-header Types 3 to 8, Type 9, and the tagged image Types 10, 13 to 17, 19
// and 20); "" where the type has none. FGP1_Text ... FGP6_Text are the comma-separated parts of FGP_Text
// (of a record read from XML: the parts as read).
// The positions and presence of a Type-9 record's fields 1 to 12 are those of its table.
enum class RecordText { IMP, FGP, ISR, HLL, VLL, SLC, THPS, TVPS, Compression_Algorithm, IMT, IMD, PCN, IMR, SIG,
                        FMT, OFR, FPC, CRP, DLT, MIN, RDG, MRC };
std::string_view NamedText(const NistRecord &rec, RecordText which);
// The field a type reads the named text from; 0 where the type has none.
int NamedTextField(int recordType, RecordText which);
std::string_view FGPText(const NistRecord &rec, int part);  // part 1 to 6
// The value a field a picture is drawn from (line lengths, compression, bits per pixel, colour space) or a
// header item of Types 3 to 8 stands for. In the XML encoding a number or token is read as the schema collapses it: the blanks, tabs, CR and
// LF around it dropped, and of a number its leading '+' and leading zeros ("+040" stands for "40"), and a '-'
// before zeros alone ("-00" stands for "0"); in the traditional encoding it is the text as written.
std::string_view DrawnFieldText(std::string_view text);
// NamedText as DrawnFieldText reads it.
std::string_view DrawnText(const NistRecord &rec, RecordText which);

// Value offsets by field number (FieldBeginPosition, FieldEndPosition): a field the record does not hold
// is an empty span at the end of the field before it.
inline int32_t FieldBeginPosition(const NistRecord &rec, int field) { return rec.Field_Grid.BeginPosition(field); }
inline int32_t FieldEndPosition(const NistRecord &rec, int field) { return rec.Field_Grid.EndPosition(field); }

using T_T2 = NistRecord;
using T_T9 = NistRecord;
using T_T14 = NistRecord;

// Per-type globals: Type<n>Record, Type<n>Record_Binary_Has_Changed, ..., T<n>FileCount, T<n>Headers,
// T<n>_HBitmaps_Created, and the type's list.
struct TypeState {
  int32_t Record = 0;
  int32_t Binary_Has_Changed = 0;
  int32_t Txt_Has_Changed = 0;
  int32_t Number_Of_Records = 0;
  int32_t Largest_IDC = 0;
  int32_t FileCount = 0;
  int32_t HBitmaps_Created = 0;  // 0: no picture of the type is current; each is drawn again when asked for
  NistRecord *Headers = nullptr;
  std::vector<std::unique_ptr<NistRecord>> List;
  // Lookup by IDC: (IDC number, place in List), by number and then by place; rebuilt when not valid.
  std::vector<std::pair<int32_t, int32_t>> IDC_Index;
  bool IDC_Index_Valid = false;
};

// What a failure short of memory reports: a constant, so that naming it needs no memory.
constexpr char kOutOfMemoryMessage[] = "Error: internal failure: std::bad_alloc";

// The last error's text. A failure whose message cannot be made for want of memory shows the constant
// kOutOfMemoryMessage in its place; the next message written replaces it.
class LastErrorText {
 public:
  // A literal ("OK. No error" after every call that succeeds) that the text already holds is not copied again.
  template <size_t N>
  LastErrorText &operator=(const char (&text)[N]) {
    const std::string_view given(text);  // measured to its end, wherever the array ends
    if (!short_ && std::string_view(text_) == given) return *this;
    short_ = false;
    text_.assign(given);
    return *this;
  }
  LastErrorText &operator=(const std::string &text) {
    short_ = false;
    text_ = text;
    return *this;
  }
  LastErrorText &operator=(std::string &&text) noexcept {
    short_ = false;
    text_ = std::move(text);
    return *this;
  }
  operator const std::string &() const noexcept { return text_; }
  const char *c_str() const noexcept { return short_ ? kOutOfMemoryMessage : text_.c_str(); }
  // Shows kOutOfMemoryMessage; allocates nothing.
  void SetShortOfMemory() noexcept {
    text_.clear();
    short_ = true;
  }

 private:
  std::string text_;
  bool short_ = false;
};

struct Engine {
  Engine();
  ~Engine();

  // Lifecycle and settings.
  bool NIST_Initialized = false;
  int32_t ANSI_NIST_ITL_Version_Binary_Or_XML = 0;
  int32_t Type1_Record_Number_Of_Fields = 0;
  int32_t Type1_Record_1_01 = 0;
  int32_t Type1_Record_1_01_IDC_Double_Digit = 0;
  int32_t Corvane_Try_To_Decode_Binary_Field = 0;
  std::string SEP;
  std::string INI_FilePath, INI_Lib_FileName;

  // Error reporting.
  int32_t NIST_Error_Handler = 0;
  bool Report_Mode_Chosen = false;  // set by SetCorvaneErrorReportMode: a start after it keeps its mode
  LastErrorText NIST_Last_Error_Message;
  // While a picture is drawn: where the messages reported are kept as well (NistRecord::Bitmap_Messages).
  std::vector<KeptMessage> *Messages_Kept = nullptr;

  // Transaction bytes: Buffer_Length bytes followed by one zero byte.
  ByteBlock Buffer;
  // The block the previous transaction held, kept for the next read or edit to fill: taking turns between
  // two blocks spares the allocator growing and trimming the heap by a transaction's size at every edit.
  // Its size is the most bytes its transactions have filled (the pages already in memory); its contents are
  // stale. The held block's size likewise, which may pass Buffer_Length + 1. Neither block is kept larger
  // than 8 MiB or four times the transaction held, whichever is more.
  ByteBlock Spare_Buffer;
  // What the record model of the transaction held before the last edit took, kept per type for the next
  // edit's re-read to fill, as Spare_Buffer is for its bytes: the objects, in list order (a re-read takes the
  // object at its record's place), and the storage of a type's list and IDC index. Freeing a transaction's
  // worth of objects at each edit and taking as many again would give the heap's top back and take it again
  // each time. A kept object holds no picture, detail or large text. A read of a new transaction fills them
  // likewise, letting the rest go but the storage it may fill; a read in the XML encoding lets them all go.
  std::array<std::vector<std::unique_ptr<NistRecord>>, kTypeCount> Spare_Records, Spare_Lists;
  std::array<std::vector<std::pair<int32_t, int32_t>>, kTypeCount> Spare_IDC_Index;
  // The same for the content-list text of the Type-1 record, and the storage of the content lists edits
  // write (ListText): a large transaction's list is large.
  std::string Spare_CNT_Text, Content_List_Scratch;
  bool Spare_Storage_Held = false;  // an edit kept some of the above
  // What an XML edit's re-read put aside (the model it replaced), kept for the next re-read to fill: its Type-1
  // record and table. Let go with the spare records.
  std::unique_ptr<RereadState, RereadStateDelete> Reread_State;
  // How far the held transaction's estimate (HeldMemoryEstimate) has fallen, net, since the allocator's free
  // pages last went back to the system: the free memory reads and edits let go together, which a series of
  // edits that each let go little adds up (ReleaseWatch).
  int64_t Memory_Let_Go = 0;
  int32_t Release_Watches = 0;  // how many ReleaseWatch scopes are open: the outermost one counts
  uint64_t Changes_Taken = 0;    // changes put in place (ReleaseWatch::Taken), so far
  // What the XML read's content summary check fills, kept from read to read as far as a read like the last
  // one fills it: taking and freeing it at each read would move where the allocator puts the records read.
  std::unique_ptr<SummaryCheckStorage, SummaryCheckStorageDelete> Summary_Check_Storage;
  int32_t Buffer_Length = 0;
  // The XML transaction (ANSI_NIST_ITL_Version_Binary_Or_XML 1): the document is the master copy, and
  // Buffer_XML its serialised form, made again when Buffer_Length_XML is 0.
  std::unique_ptr<pugi::xml_document> NIST_XML_Doc;
  ByteBlock Buffer_XML;
  int32_t Buffer_Length_XML = 0;
  // Bytes an XML read may take for its document and record model, at most by an estimate made before each
  // is built; a document that would take more is refused. Half the machine's memory unless set otherwise.
  int64_t XML_Memory_Limit = 0;
  // What the held document takes, by the estimate of the read that parsed it (its text, payloads, nodes and
  // attributes); 0 for a document made here, which holds little.
  int64_t XML_Document_Bytes = 0;
  // The text the held document was parsed in place in, which it keeps whole while it lives, and how many of
  // its bytes the elements that edits removed since held: empty for a document made here.
  struct XmlParsedText {
    const char *begin = nullptr;
    size_t size = 0;
    uint64_t removed = 0;
  } XML_Parsed_Text;
  // The values of 64 KiB or more that edits wrote into the held document and that it still holds (their text
  // nodes and sizes), and their bytes in all: the DOM keeps them in its own heap, beside the parsed text, and the
  // re-read decodes the image data among them again. Smaller values count as their records do.
  std::vector<std::pair<const void *, uint64_t>> XML_Added_Values;
  uint64_t XML_Added_Text = 0;
  // Bytes the serialised XML transaction may take: below 2 GiB with the spare byte, as a traditional one.
  int64_t XML_Size_Limit = INT32_MAX - 1;

  // Tokenizer cursor.
  int32_t Position_In_Buffer = 0;
  int32_t Position_Start_Word = 0;
  int32_t Len_Field_Temporary = 0;
  TAG Tag_TF;

  // Decode state and lookup scratch.
  std::string IDC_From_Currently_Read_Record;
  // The XML IDC counter: the highest IDC the held document's content summary lists, -1 without one; every
  // read, re-read and new transaction sets it from the document alone.
  int32_t Last_IDC = 0;
  std::string New_NIST_File_String;  // the Type-1 record of the last new transaction
  int32_t Record_Found = 0;
  int32_t Minutiae_Decoded = 0;
  int32_t Fields_End_Position = 0;  // just past the FS that ended the last field value read

  // Field-reader caches.
  int32_t Record_Type_Number_Read_Record_Binary_Field = 0, IDC_Read_Record_Binary_Field = 0;
  const uint8_t *Binary_Field = nullptr;
  int32_t Binary_Field_Size = 0;
  std::string Binary_Field_Error_Message;  // failure of the cached lookup, reported again on a repeat
  int32_t Record_Type_Number_Read_Record_Exported_Txt_Fields = 0, IDC_Read_Record_Exported_Txt_Fields = 0;
  std::string String_For_Writing;
  int32_t Exported_Txt_Fields_Field_Size = 0;

  int32_t Col_Widths_0 = 0, Col_Widths_1 = 0, Col_Widths_2 = 0;

  // Record model.
  T_T1 T1Header;
  FieldTable StringGridInternal1;
  DictionaryRef StringGridInternal2_Template;  // the Type-2 template for the current encoding mode
  int32_t String_Grid_Internal2_Template_Number = 0;
  std::array<TypeState, kTypeCount> Types;

  // Work bitmaps of the image types (PType3RecordBitmap ... PType99RecordBitmap; none for Types 1, 2 and 9)
  // and the minutiae overlay, made at engine start.
  std::array<std::unique_ptr<Bitmap>, kTypeCount> PTypeRecordBitmap;
  std::unique_ptr<Bitmap> POutputBitmapWithVectorFeatures;
  // Rendering: what the last WSQ decode of a builder read (resolution, -1 after a failure; depth; comment),
  // the overlay's destination rectangle, and the pixel block of the last image export.
  int32_t PPI = 0, Depth = 0;
  std::string Comment_Text;
  uint64_t Pictures_Drawn = 0;  // record pictures drawn so far, the source of Bitmap_Stamp
  std::string Picture_Inputs;   // scratch of RenderRecord's check: a kept picture is found without allocating
  struct {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  } ARect;
  std::unique_ptr<uint8_t[]> Color_Image_Linux;

  // Texts handed to the host, valid until its next call.
  std::string Result_Text;

  // XML editing scratch that no later call reads: the record element each type's last edit found or made
  // (TYPE_1_RECORD_NODE ... TYPE_99_RECORD_NODE), and whether the Type-9 lookup met an image record.
  std::array<pugi::xml_node_struct *, kTypeCount> TYPE_RECORD_NODE{};
  int32_t LINKED_RECORD_FOUND = 0;
  // The Type-1 element of the held document that T1Header and the Type-1 table were last read from, and the
  // largest IDC its content summary gives (-1 for none); no element when they hold anything else. Any read
  // lets it go (ClearNIST), and so does whatever replaces the document.
  struct XmlType1Read {
    pugi::xml_node_struct *element = nullptr;
    int32_t listedIdc = -1;
  } XML_Type1_Read;

  TypeState &Type(int recordType) { return Types[static_cast<size_t>(TypeSlot(recordType))]; }
};

// Made at load in storage the C++ runtime never destroys; EndEngine destroys it at the library's end
// (docs/life.md). Hidden: every file reaches it directly, as the file that holds its storage does.
extern Engine NIST __attribute__((visibility("hidden")));

// Lifecycle.
void EndEngine() noexcept;
void NIST_Engine_Create();
void StartEngine();  // the lazy-start rule
void AllNISTHasChanged(int32_t value);
// Marks a type's texts or data changed (Txt_Has_Changed, Binary_Has_Changed) for the decode an edit ends with,
// which clears every mark. An edit that ends without that decode (refused) leaves the mark as it found it, so the
// next decode keeps the type's record objects and pictures as if the edit had not come.
class ChangeMark {
 public:
  explicit ChangeMark(int32_t &flag) noexcept : flag_(flag), before_(std::exchange(flag, 1)) {}
  ~ChangeMark() {
    if (flag_ == 1) flag_ = before_;
  }
  ChangeMark(const ChangeMark &) = delete;
  ChangeMark &operator=(const ChangeMark &) = delete;

 private:
  int32_t &flag_;
  int32_t before_;
};
// keepType1: T1Header and the Type-1 table stay as they are (an XML re-read that reads them from no element).
void ClearNIST(bool keepType1 = false);
// A transaction read or made in one encoding releases what the other encoding held, so that after a switch
// of encoding the calls answer "not loaded" until one of that encoding is read or made.
void ReleaseXmlTransaction();          // the document, its serialised copy and the record element cursors
void ReleaseTraditionalTransaction();  // the transaction bytes and the spare block
void Type2FieldNameReload(int32_t templateNumber);
// What the held transaction keeps in memory, roughly: its bytes (not the room of its blocks), its XML document
// less the payloads of the text edits removed and with the values edits wrote (counted as a read counts its
// text), a share for each record object, and the pixel blocks of its
// pictures and of those kept for the next ones. The record objects kept for the next read or edit to fill
// (Spare_Records), the spare block and the serialised XML text are left out: they stand for what that read or
// edit takes, so that a read after edits of a transaction as large hands back no pages the next edit takes again.
int64_t HeldMemoryEstimate();
// Scoped around a call that may let the held transaction go or re-read it. At its end the pixel blocks kept for
// pictures to come are cut to one per record that may be drawn and holds no picture now. When the estimate falls
// by a large amount, the WSQ work planes and the allocator's free pages go back to the system: the many small objects
// of a large transaction, freed, leave pages the allocator would otherwise keep. The free pages go too once what
// calls let go, net of what they took again (Memory_Let_Go), is at least a MiB and half of what an edit of the
// transaction now held takes again (the estimate less its pictures); such a hand-back also cuts the blocks to a
// read's room, lets the spare block and a stale serialised text go, and hands back the pages past what each block
// holds. A series of deletions, each letting go little, ends near the remainder read fresh; edits that take
// about as much as they let go never hand pages back, and others only once the transaction has shrunk by a third,
// so no edit takes them again each time. Only the outermost of nested watches acts, when all that its call lets
// go is gone, and only when the call's change was taken: a call that fails (throws or is refused) before it puts a
// change in place, or that throws after, moves and frees nothing, so the held block, the pointers into it and the
// pooled pixel blocks stay as they were.
class ReleaseWatch {
 public:
  ReleaseWatch()
      : before_(HeldMemoryEstimate()), taken_(NIST.Changes_Taken), unwinding_(std::uncaught_exceptions()),
        outermost_(NIST.Release_Watches++ == 0) {}
  ~ReleaseWatch();
  ReleaseWatch(const ReleaseWatch &) = delete;
  ReleaseWatch &operator=(const ReleaseWatch &) = delete;
  // Said where a call puts its change in place (a read or re-read decoded, a new transaction or document held).
  static void Taken() noexcept { ++NIST.Changes_Taken; }

 private:
  int64_t before_;
  uint64_t taken_;
  int unwinding_;
  bool outermost_;
};

// A record object for a re-read of the held transaction to fill, as a new one of the type and dictionary reads:
// the one kept at `place` of the type's spare objects, with the storage of its tables; null when none is kept.
std::unique_ptr<NistRecord> TakeSpareRecord(int recordType, size_t place, const DictionaryRef &dict);
// Gives a type's state for an edit's re-read the storage of its list and IDC index kept, and takes back what
// the state let go holds once the re-read is in place: its objects and their storage.
void TakeTypeStorage(TypeState &fresh, size_t slot) noexcept;
void KeepTypeStorage(TypeState &old, size_t slot) noexcept;
// After a read of a new transaction, given the state it replaced: the objects kept that the read did not take
// go, and the storage of lists, IDC indexes and content lists is kept (the replaced state's too) as far as the
// transaction now held may fill it, for the edits that follow.
void KeepStorageAfterRead(std::array<TypeState, kTypeCount> &old, std::string &oldCnt) noexcept;
// Lets every kept object and its storage go.
void DropSpareRecords() noexcept;
// A content-list text an edit writes, in storage kept from edit to edit.
struct ListText {
  std::string text;
  ListText() noexcept { text.swap(NIST.Content_List_Scratch); }
  ~ListText() {
    text.clear();
    if (text.capacity() <= NIST.Content_List_Scratch.capacity()) return;
    text.swap(NIST.Content_List_Scratch);
    NIST.Spare_Storage_Held = true;
  }
  ListText(ListText &&other) noexcept : text(std::move(other.text)) {}
  ListText &operator=(ListText &&other) noexcept {
    text.swap(other.text);
    return *this;
  }
};

// Lets a large text handed to the host go (it is valid only until the host's next call); for the calls that
// replace the held transaction, which take no text of the host's.
void ReleaseHandedOverText();

// Error reporting.
constexpr const char *kNotLoadedMessage =
    "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";
void NISTErrorHandler(const std::string &message);
// Reports an internal failure ("Error: internal failure: " and what); when memory is too short to make that
// message, kOutOfMemoryMessage, written without allocating.
void ReportInternalFailure(const char *what) noexcept;
std::string RecordTypeNotFoundMessage(int recordType);
// A transaction is held: in the traditional mode Buffer_Length > 0, in the XML mode a document with a
// document element. Reports the "not yet created or read" message when none is held.
bool TransactionLoaded();

// Reading.
int32_t ReadNISTFromFile(const char *fileName);
int32_t ReadNISTFromMemory(const uint8_t *data, int32_t size);
int32_t CheckIfRecordTypeExists(int32_t recordType);
int32_t ReadNumberOfRecords(int32_t recordType);
int32_t ReadIDCofRecord(int32_t recordType, int32_t recordIndex);
void NISTDecode();
// Reads a traditional transaction from a block of `length` bytes followed by one spare byte. The new
// model is built beside the held one, which stays in place if the decode throws.
int32_t ReadTraditionalBlock(ByteBlock &&block, int32_t length);
// Makes a block of `length` bytes and a spare byte the transaction, decoded beside the held one, which
// stays in place if the decode throws. A new transaction gets new record objects throughout, and releases
// the XML transaction held before; otherwise the change flags decide, as for NISTDecode: the types whose
// binary flag is 0 keep their objects.
int32_t AdoptBlock(ByteBlock &&block, int32_t length, bool newTransaction);
// Makes a parsed XML document the transaction (encoding mode 1), its record model read by NISTDecodeXML
// beside the held one, which stays in place, document and mode included, if the decode throws. Every
// record object is new. Once read, the traditional transaction held before is released. `parsedText` is the
// text the document was parsed in place in.
int32_t AdoptXmlDocument(std::unique_ptr<pugi::xml_document> doc, int64_t documentBytes, std::string_view parsedText);
// Reads the held XML document's record model again after an edit, beside the held one, which stays as it was
// (the IDC counter and the serialised bytes' length included) if the decode throws. The records of the types
// whose binary change flag is 0 keep their payloads and pictures (handles and data pointers stay valid), which
// the objects their texts were read into take over. type1Unchanged: the edit changed nothing in or around the
// Type-1 element, whose record then stays as it was read (XML_Type1_Read) rather than being read again.
void ReReadXmlModel(bool type1Unchanged = false);
// The most a block kept between calls may hold (the transaction's own, with its room, the spare one, the
// serialised XML transaction): a fixed amount, or four times the transaction held when that is more. A large
// transaction's blocks go with it.
size_t KeptBlockLimit(size_t transactionBytes);
// A block of at least `size` bytes, not filled, for the next transaction: the spare one when it is large
// enough and not larger than is kept for `size` bytes, else a new one with room to grow (more when it is for
// an edit). A block's size is the most its
// transactions have filled (its pages in memory); the pages of the `size` bytes past that are brought into
// memory in one call rather than faulted in one by one.
ByteBlock TakeSpareBlock(size_t size, bool forEdit);

// Tokenizer and record readers.
// The bytes from the cursor up to either delimiter, at most maxCount of them; the cursor stops at the
// delimiter. The view is valid while the block is held.
std::string_view NextWord(uint8_t firstDelimiter, uint8_t lastDelimiter, int32_t maxCount);
int32_t GetTagInfo(TAG &tag);
std::string ConvertHexStringToDecimalString(const std::string &hex);
bool AtFieldSeparatorFS();
// One field of a tagged record: the value after a tag, read up to GS or FS within the record's length
// limit, and the step over its separator.
struct FieldRead {
  std::string_view value;  // into the block
  int32_t begin;
  int32_t end;  // just past the separator, never past the transaction
  bool last;    // FS ended the value
};
FieldRead ReadFieldValue();
// A record's length field at `begin`, by the one rule the readers and every framing check take it by: the
// record type in decimal, '.', the field number 1 (leading zeros allowed), ':', then 1 to 10 decimal digits
// ended by GS or FS. Whole, with its value; Cut when the bytes end where such a field could still go on (the
// digits so far as the value); None for anything else (a sign, a blank, more digits, another tag). `valueEnd`,
// and `valueBegin`, when given, get the offsets of the separator after the digits and of the first digit.
enum class LengthField { Whole, Cut, None };
LengthField LengthFieldAt(int64_t begin, int recordType, int64_t &length, int64_t *valueEnd = nullptr,
                          int64_t *valueBegin = nullptr);
// A record's first field at the cursor, when LengthFieldAt takes it whole: the cursor steps over it as GetTagInfo
// and ReadFieldValue would, and `fr` and `length` get its value. False, the cursor unmoved, otherwise.
bool TakeLengthField(int recordType, FieldRead &fr, int64_t &length);
// A reader's status for a record whose first field is its length field by tag, but not by LengthFieldAt.
constexpr int32_t kLengthFieldUnread = 5;
// Field n.001: the record's length (the value LengthFieldAt gives, at most INT32_MAX: past any transaction), its
// limit on later values, and its positions (earlier positions cleared).
void ReadLengthField(NistRecord &rec, const FieldRead &fr, int64_t length);
// A field's value (a span of the block) and its position into a table.
void SetField(FieldTable &table, int field, const FieldRead &fr);  // the byte at the cursor is FS (offsets outside the transaction are not)
// begin + length computed in 64 bits and kept within [begin, Buffer_Length].
int32_t OffsetInBuffer(int32_t begin, int64_t length);
int32_t ExtractT1();
int32_t ExtractT2();
int32_t ExtractTagged(int recordType);  // Types 10 to 22, 98, 99
int32_t ExtractFixedHeader(int recordType);  // Types 3 to 8
int32_t ExtractT9();
// The object a record is read into: a new one, held in `created` until the reader appends it, while the
// type's objects are rebuilt (or when the list has none at this place); else the previous decode's object.
NistRecord *ChooseRecordObject(int recordType, int32_t begin, const DictionaryRef &dict,
                               std::unique_ptr<NistRecord> &created);
bool HasReader(int recordType);
int32_t ExtractRecord(int recordType);  // the reader of a type with HasReader; 0 = read

// The readers by name.
inline int32_t ExtractT3() { return ExtractFixedHeader(3); }
inline int32_t ExtractT4() { return ExtractFixedHeader(4); }
inline int32_t ExtractT5() { return ExtractFixedHeader(5); }
inline int32_t ExtractT6() { return ExtractFixedHeader(6); }
inline int32_t ExtractT7() { return ExtractFixedHeader(7); }
inline int32_t ExtractT8() { return ExtractFixedHeader(8); }
inline int32_t ExtractT10() { return ExtractTagged(10); }
inline int32_t ExtractT11() { return ExtractTagged(11); }
inline int32_t ExtractT12() { return ExtractTagged(12); }
inline int32_t ExtractT13() { return ExtractTagged(13); }
inline int32_t ExtractT14() { return ExtractTagged(14); }
inline int32_t ExtractT15() { return ExtractTagged(15); }
inline int32_t ExtractT16() { return ExtractTagged(16); }
inline int32_t ExtractT17() { return ExtractTagged(17); }
inline int32_t ExtractT18() { return ExtractTagged(18); }
inline int32_t ExtractT19() { return ExtractTagged(19); }
inline int32_t ExtractT20() { return ExtractTagged(20); }
inline int32_t ExtractT21() { return ExtractTagged(21); }
inline int32_t ExtractT22() { return ExtractTagged(22); }
inline int32_t ExtractT98() { return ExtractTagged(98); }
inline int32_t ExtractT99() { return ExtractTagged(99); }

// True when a decode with these change flags must render the type again: its texts or data changed, or, for
// the Type-9 overlay, those of Type 9 or of an image type it draws on (4, 13, 14, 15, 19).
bool RenderingStale(const std::array<TypeState, kTypeCount> &types, int recordType);

// The message naming the record of the traditional transaction held that its bytes end in, before that
// record's FS (the Type-1 record, or the listed record the read stopped in); "" when every record read is whole.
std::string RecordPastEndMessage();

// Why an item of the content list (the bytes between two RS) is no record type and IDC, one US between them;
// "" when it is one. The read stops at such an item, and no edit takes it for a record's entry.
std::string_view ContentItemFault(std::string_view item);

// The IDC number a record's IDC text stands for, in both encodings and for every caller: the text as a
// decimal integer, or 1 when it is none ("AB", "", "3.0") or a negative one ("-1"), as the lookup has always
// counted texts that are no number.
// ReadIDCofRecord answers it, and readers, editors and deletion reach the record by it.
int32_t IdcNumber(std::string_view idcText);
// Place in the type's list of the first record (in file order) whose IDC number is `idc`; -1 when there is
// none. Reports nothing.
int32_t RecordPlaceByIDC(int recordType, int32_t idc);
// The record of a type present that RecordPlaceByIDC finds; nullptr when there is none. Reports nothing.
NistRecord *HeldRecordByIDC(int recordType, int32_t idc);
// The IDC a new record of the type gets, in both encodings: the counter's next value, moved past the IDC
// number of every held record of the type, so that none of them is reached by it. Above INT32_MAX when no
// IDC is left.
int64_t NewRecordIdc(int recordType, int64_t counter);
// The highest IDC number of the held records of every type (Type 1 aside); -1 when none is held.
int64_t HighestHeldIdc();
// Record lookup by IDC; nullptr after reporting the failure.
NistRecord *FindRecordByIDC(int recordType, int32_t idc);
// "Error: Type-N record with supplied IDC (Image Designation Character) = I was not found in NIST file." and
// its second line.
std::string RecordIdcNotFoundMessage(int recordType, int32_t idc);
// The read's warning for a record whose content-list (or XML summary) entry gives another IDC than its own, on
// three lines; with no entry (`listed` nil), that the record is not listed.
std::string IdcDisagreementMessage(std::string_view typeText, std::string_view own, const std::string_view *listed);
// The read's message for a listed record it could not decode or did not find: "Error: unable to decode Record
// Type = T, IDC = I" and "Exiting...", the type and IDC as the list writes them.
std::string UndecodedRecordMessage(std::string_view typeText, std::string_view idcText);

}  // namespace corvane

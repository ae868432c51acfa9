// New image data writes the width, the height and the compression only where the type holds them (fields 6, 7
// and 11 of Types 10, 13 to 17, 19 and 20); in Types 11, 12, 21, 22 and 99 those fields mean other things, and
// a record holds its data alone. Every other field a host set keeps its value, in both encodings, for the record
// given new data and in a new one: checked by an independent walk of the bytes and by a fresh read of the
// written file.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "traditional/edit_helpers.h"
#include "xml/xml_edit_helpers.h"

using namespace nisttest;

namespace {

struct ImageType {
  int type;
  bool lineLengths;  // fields 6, 7 and 11 are HLL, VLL and the compression
};

void PrintTo(const ImageType &t, std::ostream *os) { *os << "Type-" << t.type; }

const ImageType kImageTypes[] = {{10, true},  {11, false}, {12, false}, {13, true}, {14, true},
                                 {15, true},  {16, true},  {17, true},  {19, true}, {20, true},
                                 {21, false}, {22, false}, {99, false}};

constexpr int kWidth = 1234, kHeight = 567;

int32_t PutImage(int type, int idc, const std::string &data, int width, int height) {
  return InsertRecordBinaryFieldFromMemory(type, idc, reinterpret_cast<const uint8_t *>(data.data()),
                                           static_cast<int32_t>(data.size()), "NONE", -1, width, height);
}

std::string BinaryField(int type, int idc) {
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(ReadSizeOfRecordBinaryField(type, idc)))
           : std::string("<nil>");
}

// Image bytes holding the separators too.
std::string DataOf(size_t n, int seed) {
  std::string d(n, '\0');
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<char>((i * 29 + static_cast<size_t>(seed) * 13) & 0xFF);
  return d;
}

// What field `n` of a record reads after new data (NONE, kWidth x kHeight), given what it read before.
std::string AfterNewData(const ImageType &t, int n, const std::string &before) {
  if (!t.lineLengths) return before;
  return n == 6 ? std::to_string(kWidth) : n == 7 ? std::to_string(kHeight) : n == 11 ? "NONE" : before;
}

// The fields of a walked record by number, field 1 (the length) and the data aside.
std::map<int, std::string> TextFields(const WalkedRecord &r) {
  std::map<int, std::string> out;
  for (const WalkedField &f : r.fields)
    if (f.number != 1 && f.number != 999) out[f.number] = f.value;
  return out;
}

const WalkedRecord *Find(const Walked &w, int type, const std::string &idc) {
  for (const WalkedRecord &r : w.records)
    if (r.type == type && std::atoi(r.idc.c_str()) == std::atoi(idc.c_str())) return &r;
  return nullptr;
}

std::string Slice(const std::string &b, const WalkedRecord &r) { return b.substr(r.begin, r.end - r.begin); }

// The record of (type, idc) in the walks of the bytes before and after an edit, once every other record is found
// to be the same bytes in both.
struct Changed {
  WalkedRecord before, after;
};
std::optional<Changed> OnlyRecordChanged(const std::string &before, const std::string &after, int type,
                                         const std::string &idc) {
  const Walked w0 = Walk(before), w1 = Walk(after);
  EXPECT_TRUE(w1.problems.empty()) << w1.problems.front();
  EXPECT_EQ(w0.contents, w1.contents);
  if (w0.records.size() != w1.records.size()) {
    ADD_FAILURE() << "records " << w0.records.size() << " became " << w1.records.size();
    return std::nullopt;
  }
  std::optional<Changed> changed;
  for (size_t i = 0; i < w1.records.size(); ++i) {
    if (w1.records[i].type == type && w1.records[i].idc == idc)
      changed = Changed{w0.records[i], w1.records[i]};
    else
      EXPECT_EQ(Slice(after, w1.records[i]), Slice(before, w0.records[i])) << "record " << i;
  }
  EXPECT_TRUE(changed) << "no Type-" << type << " record with IDC " << idc;
  return changed;
}

class ImageTypeFields : public EditTest, public testing::WithParamInterface<ImageType> {
 protected:
  void ReadBack(int encoding) {
    TempDir dir;
    const std::string path = dir / (encoding == 1 ? "fields.xml" : "fields.an2");
    ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
    SetAnsiNistItlVersion(2000, 0);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << LastError();
    ASSERT_EQ(LastError(), kOk);
  }
};

INSTANTIATE_TEST_SUITE_P(ImageTypes, ImageTypeFields, testing::ValuesIn(kImageTypes),
                         [](const testing::TestParamInfo<ImageType> &info) {
                           return "Type" + std::to_string(info.param.type);
                         });

// Every field of the type's dictionary set (fields 6, 7 and 11 too), then new data for the record and a new record.
TEST_P(ImageTypeFields, NewImageDataKeepsEveryFieldButTheLineLengthsAndCompression) {
  const ImageType &t = GetParam();
  const int T = t.type;
  const std::string dataA = DataOf(64, 1), dataB = DataOf(300, 2), dataC = DataOf(40, 3);
  std::vector<int> fields = {6, 7, 11};
  for (const int encoding : {0, 1}) {
    SCOPED_TRACE(encoding == 1 ? "XML" : "traditional");
    SetAnsiNistItlVersion(2000, encoding);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    const int32_t idc = PutImage(T, -1, dataA, 10, 20);
    ASSERT_EQ(LastError(), kOk);
    // How a field the record lacks reads: empty, or in XML a composite field's empty items joined.
    std::map<int, std::string> unset;
    for (const int n : {6, 7, 11}) unset[n] = encoding == 1 && !t.lineLengths ? FieldText(T, idc, n) : "";

    // The fields the type's dictionary names (a field it does not name reads its number as its name).
    for (int n = 3; encoding == 0 && n <= 998; ++n)
      if (n != 6 && n != 7 && n != 11 && Text(ReadRecordTxtFieldName(T, idc, n)) != std::to_string(n))
        fields.push_back(n);
    // Each field holds its number; the compression a name the image call knows. The XML encoding takes the
    // fields it has an element for, and a composite field by its items.
    std::vector<std::pair<int, std::string>> items;
    for (const int n : fields) {
      const std::string value = t.lineLengths && n == 11 ? "WSQ20" : std::to_string(n);
      Insert(T, idc, n, "", value);
      if (encoding == 0) {
        EXPECT_EQ(LastError(), kOk) << "field " << n;
      }
      for (const std::string &item : xmltest::ItemsNamed(LastError())) items.emplace_back(n, item);
    }
    for (const auto &[n, item] : items) Insert(T, idc, n, item, std::to_string(n) + item);
    std::map<int, std::string> set;
    for (const int n : fields) {
      set[n] = FieldText(T, idc, n);
      if (encoding == 0) {
        EXPECT_EQ(set[n], t.lineLengths && n == 11 ? "WSQ20" : std::to_string(n)) << "field " << n;
      }
    }
    EXPECT_EQ(set[4], "4") << "the source agency field was not set";

    // New data for the record: only its data, and its line lengths and compression where it holds them.
    const std::string before = HeldBytes();
    ASSERT_EQ(PutImage(T, idc, dataB, kWidth, kHeight), idc) << LastError();
    EXPECT_EQ(LastError(), kOk);
    const std::string replaced = HeldBytes();
    if (encoding == 0) {
      const std::optional<Changed> r = OnlyRecordChanged(before, replaced, T, std::to_string(idc));
      ASSERT_TRUE(r);
      std::map<int, std::string> expected = TextFields(r->before);
      if (t.lineLengths)
        for (const int n : {6, 7, 11}) expected[n] = AfterNewData(t, n, "");
      EXPECT_EQ(TextFields(r->after), expected);
      ASSERT_NE(r->after.Field(999), nullptr);
      EXPECT_EQ(r->after.Field(999)->value, dataB);
    }
    // What a type does not store is not checked: a width or height no line-length field can hold is refused only
    // where the type has them, and a compression text holding separators (the code 0 chooses) is taken where it
    // has none. Either way the bytes stay as they were (the data is the same).
    {
      const Reported r = Report([&] { return PutImage(T, idc, dataB, 100000, -1); });
      const std::string n = std::to_string(T);
      EXPECT_EQ(r.result, t.lineLengths ? 0 : idc);
      EXPECT_EQ(r.lastError, t.lineLengths ? "Error: Type-" + n +
                                                 " record field HLL takes a decimal number from 0 to 99999.\nUnable to "
                                                 "Insert Type" + n + " Record"
                                           : kOk);
      EXPECT_TRUE(HeldBytes() == replaced);
      if (!t.lineLengths) {
        EXPECT_EQ(InsertRecordBinaryFieldFromMemory(T, idc, reinterpret_cast<const uint8_t *>(dataB.data()),
                                                    static_cast<int32_t>(dataB.size()), "WSQ\x1D\x1C", 0, 1, 1),
                  idc);
        EXPECT_EQ(LastError(), kOk);
        EXPECT_TRUE(HeldBytes() == replaced);
      }
    }

    // A new record: the line lengths and compression only where the type holds them.
    const int32_t added = PutImage(T, -1, dataC, kWidth, kHeight);
    ASSERT_EQ(LastError(), kOk);
    if (encoding == 0) {
      const Walked w = Walk(HeldBytes());
      ASSERT_TRUE(w.problems.empty()) << w.problems.front();
      const WalkedRecord &r = w.records.back();
      ASSERT_EQ(r.idc, std::to_string(added));
      for (const int n : {6, 7, 11}) {
        const WalkedField *f = r.Field(n);
        if (t.lineLengths) {
          ASSERT_NE(f, nullptr) << "field " << n;
          EXPECT_EQ(f->value, AfterNewData(t, n, "")) << "field " << n;
        } else if (f) {
          ADD_FAILURE() << "field " << n << " written, reading " << f->value;
        }
      }
    }

    // Written and read afresh.
    ASSERT_NO_FATAL_FAILURE(ReadBack(encoding));
    for (const int n : fields) EXPECT_EQ(FieldText(T, idc, n), AfterNewData(t, n, set[n])) << "field " << n;
    EXPECT_EQ(BinaryField(T, idc), dataB);
    for (const int n : {6, 7, 11}) EXPECT_EQ(FieldText(T, added, n), AfterNewData(t, n, unset[n])) << "field " << n;
    EXPECT_EQ(BinaryField(T, added), dataC);
  }
}

// The shared sample: new data for its Type-21 and Type-99 records changes their data and length alone.
class SampleImageTypeFields : public EditTest {};

TEST_F(SampleImageTypeFields, RecordsWithoutLineLengthsTakeNewDataAlone) {
  const std::vector<uint8_t> file =
      ReadFile(std::string(CORVANE_TESTDATA_DIR) + "/traditional/all-supported-types.an2");
  ASSERT_FALSE(file.empty()) << "missing sample all-supported-types.an2";
  const std::string sample(file.begin(), file.end());
  const Walked w = Walk(sample);
  ASSERT_TRUE(w.problems.empty()) << w.problems.front();
  const std::string data = DataOf(500, 4);
  for (const auto &[type, idc] : std::vector<std::pair<int, std::string>>{{21, "8"}, {21, "9"}, {99, "12"}}) {
    SCOPED_TRACE("Type-" + std::to_string(type) + " IDC " + idc);
    ASSERT_NE(Find(w, type, idc), nullptr);
    ASSERT_TRUE(Load(sample));
    ASSERT_EQ(PutImage(type, std::stoi(idc), data, kWidth, kHeight), std::stoi(idc)) << LastError();
    EXPECT_EQ(LastError(), kOk);
    const std::string after = HeldBytes();
    const std::optional<Changed> r = OnlyRecordChanged(sample, after, type, idc);
    ASSERT_TRUE(r);
    EXPECT_EQ(TextFields(r->after), TextFields(r->before));
    ASSERT_NE(r->after.Field(999), nullptr);
    EXPECT_EQ(r->after.Field(999)->value, data);

    TempDir dir;
    const std::string path = dir / "sample.an2";
    ASSERT_EQ(WriteNISTToFile(path.c_str()), 1) << LastError();
    ASSERT_EQ(CreateNewNISTFile(), 1);
    ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1) << LastError();
    for (const auto &[n, value] : TextFields(r->before))
      EXPECT_EQ(FieldText(type, std::stoi(idc), n), value) << "field " << n;
    EXPECT_EQ(BinaryField(type, std::stoi(idc)), data);
  }
}

}  // namespace

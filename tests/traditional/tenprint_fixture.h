// The tenprint transaction that tests and benchmarks build through the C interface: its Type-1 and Type-2
// fields, the ten fields of each Type-14 record, fourteen WSQ images from the sample data, and the build.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane.h"

namespace tenprint {

struct Set {
  int number;
  const char *name;  // when not empty, the field is set by this mnemonic
  std::string value;
};

inline const std::vector<Set> kType1 = {{4, "", "CAR"},       {6, "", "4"},        {7, "", "DAI000001"},
                                        {8, "", "ORI000001"}, {9, "", "TCN-0001"}, {13, "", "NORAM\x1F" "1.0"}};
inline const std::vector<Set> kType2 = {{5, "", "N"}, {18, "", "DOE,JANE"}, {22, "", "19800101"}, {24, "", "F"}};
constexpr int kImages = 14;

// The ten fields of the Type-14 record of finger position `fgp`.
inline std::vector<Set> Type14Fields(int fgp) {
  return {{3, "IMP", "1"},      {4, "SRC", "ORI000001"}, {5, "TCD", "20240102"},  {8, "", "1"},
          {9, "THPS", "500"},   {10, "TVPS", "500"},     {12, "BPX", "8"},        {13, "FGP", std::to_string(fgp)},
          {20, "COM", "rolled " + std::to_string(fgp)},  {24, "", "1\x1F" "80\x1E" "2\x1F" "75"}};
}

inline int32_t Put(int type, int idc, const Set &s) {
  return InsertRecordTxtField(type, idc, s.name[0] ? -1 : s.number, s.name, s.value.c_str());
}

struct Image {
  std::string wsq;
  std::string width, height;  // as the sample recorded them; empty when unknown
};

// Fourteen WSQ images: the Type-14 images of the tenprint sample in `testData`, else its loose WSQ files
// taken in turn; fewer when neither is there. Replaces the held transaction.
inline std::vector<Image> Images(const std::string &testData) {
  std::vector<Image> images;
  if (ReadNISTFromFile((testData + "/traditional/nist-type-14-tpcard.eft").c_str()) == 1) {
    for (int i = 1; i <= ReadNumberOfRecords(14) && images.size() < kImages; ++i) {
      const int idc = ReadIDCofRecord(14, i);
      const uint8_t *p = ReadRecordBinaryField(14, idc);
      const int32_t size = ReadSizeOfRecordBinaryField(14, idc);
      if (!p || size <= 0) continue;
      Image image{std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(size)), "", ""};
      if (const char *w = ReadRecordTxtField(14, idc, 6, "")) image.width = w;
      if (const char *h = ReadRecordTxtField(14, idc, 7, "")) image.height = h;
      images.push_back(image);
    }
    if (images.size() == kImages) return images;
  }
  images.clear();
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(testData + "/wsq", ec))
    if (entry.path().extension() == ".wsq") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  for (size_t i = 0; !files.empty() && i < kImages; ++i) {
    std::ifstream in(files[i % files.size()], std::ios::binary);
    images.push_back({std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "", ""});
  }
  return images;
}

// What one encoding's tenprint is made of: its fields and how a field is set.
struct Fields {
  const std::vector<Set> &type1, &type2;
  std::vector<Set> (*type14)(int fgp);
  int32_t (*put)(int type, int idc, const Set &s);
};

// Builds the tenprint in the encoding chosen beforehand: the number of edits it took (one per field and image),
// 0 at the first edit that fails. `afterEdit` is called once each edit has succeeded.
template <class AfterEdit>
int Build(const std::vector<Image> &images, const Fields &fields, AfterEdit &&afterEdit) {
  const auto ok = [] { return std::strcmp(ReadCorvaneLastErrorMessage(), "OK. No error") == 0; };
  if (CreateNewNISTFile() != 1) return 0;
  int edits = 0;
  for (const Set &s : fields.type1) {
    fields.put(1, 0, s);
    if (!ok()) return 0;
    ++edits;
    afterEdit();
  }
  for (const Set &s : fields.type2) {
    fields.put(2, &s == &fields.type2.front() ? -1 : 0, s);
    if (!ok()) return 0;
    ++edits;
    afterEdit();
  }
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string &wsq = images[i].wsq;
    const int32_t idc = InsertRecordBinaryFieldFromMemory(14, -1, reinterpret_cast<const uint8_t *>(wsq.data()),
                                                          static_cast<int32_t>(wsq.size()), "WSQ20", -1, 0, 0);
    if (idc != static_cast<int32_t>(i) + 1) return 0;
    ++edits;
    afterEdit();
    for (const Set &s : fields.type14(idc)) {
      fields.put(14, idc, s);
      if (!ok()) return 0;
      ++edits;
      afterEdit();
    }
  }
  return edits;
}

inline int Build(const std::vector<Image> &images, const Fields &fields) {
  return Build(images, fields, [] {});
}

}  // namespace tenprint

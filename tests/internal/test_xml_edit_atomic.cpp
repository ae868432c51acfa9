// Every XML edit is all or nothing: with the k-th allocation made to fail (operator new, or pugixml's), for
// every k until the edit succeeds, the failed edit answers 0 with the internal-failure message and leaves the
// document's bytes (at the same address), a record's binary data, a picture's handle and pixels, and every
// record as they were; the same edit made next answers as it does where no edit failed before it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "common/capi_helpers.h"
#include "corvane.h"

namespace {

constexpr const char *kInternalFailure = "Error: internal failure: std::bad_alloc";

// A picture of kSide x kSide pixels, whose base64 text is larger than a page of pugixml's: it is allocated alone.
constexpr int32_t kSide = 200;

std::vector<uint8_t> Pixels(uint8_t seed) {
  std::vector<uint8_t> p(kSide * kSide);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(seed + i * 3);
  return p;
}

// The transaction every case starts from: Type-1, two Type-2 records (the first with a given name, and a middle
// name and a birth date marked nil), and a raw picture as a Type-14 record.
struct Fixture {
  std::string xml;
  int32_t type2 = -1, type14 = -1;
};

Fixture MakeFixture() {
  Fixture f;
  SetAnsiNistItlVersion(2011, 1);
  if (CreateNewNISTFile() != 1) return f;
  f.type2 = InsertRecordTxtField(2, -1, 30, "NAM_NM2", "JOHN");
  InsertRecordTxtField(2, f.type2, 30, "NAM_NM3", "M");
  InsertRecordTxtField(2, f.type2, 35, "", "1970-01-01");
  InsertRecordTxtField(2, -1, 30, "NAM_NM2", "MARY");
  const std::vector<uint8_t> pixels = Pixels(1);
  f.type14 = InsertRecordBinaryFieldFromMemory(14, -1, pixels.data(), kSide * kSide, "NONE", -1, kSide, kSide);
  InsertRecordTxtField(14, f.type14, 12, "", "8");
  const uint8_t *bytes = ReadNISTByteArray();
  if (!bytes) return f;
  f.xml.assign(reinterpret_cast<const char *>(bytes), static_cast<size_t>(ReadSizeOfNISTByteArray()));
  const std::string date = "<nc:Date>1970-01-01</nc:Date>";
  const size_t at = f.xml.find(date, f.xml.find("<nc:PersonBirthDate>"));
  if (at == std::string::npos) return {};
  f.xml.replace(at, date.size(), "<nc:Date xsi:nil=\"true\"></nc:Date>");
  // A middle name marked nil three times after many other attributes: the element is made again without them.
  const std::string middle = "<nc:PersonMiddleName>M</nc:PersonMiddleName>";
  const size_t m = f.xml.find(middle);
  if (m == std::string::npos) return {};
  std::string attributes;
  for (int k = 0; k < 8; ++k) attributes += " k" + std::to_string(k) + "=\"" + std::to_string(k) + "\"";
  const std::string xsi = "\"http://www.w3.org/2001/XMLSchema-instance\"";
  f.xml.replace(m, middle.size(),
                "<nc:PersonMiddleName" + attributes + " xmlns:p1=" + xsi + " xmlns:p2=" + xsi +
                    " p1:nil=\"true\" p2:nil=\"true\" xsi:nil=\"true\"></nc:PersonMiddleName>");
  return f;
}

int32_t ReadText(const std::string &xml) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(xml.data()), static_cast<int32_t>(xml.size()));
}

// Every record as the host reads it: the counts, IDCs and whole texts of Types 1, 2 and 14.
std::string Model() {
  std::string model;
  for (const int type : {1, 2, 14}) {
    const int32_t n = type == 1 ? 1 : ReadNumberOfRecords(type);
    model += "type " + std::to_string(type) + ": " + std::to_string(n) + "\n";
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t idc = type == 1 ? 0 : ReadIDCofRecord(type, i);
      model += std::to_string(idc) + "\n" + nisttest::Text(ReadRecordExportedTxtFields(type, idc)) + "\n";
    }
  }
  return model;
}

// What a host holds before the edit: the bytes, the Type-14 record's data, its picture's handle and pixels.
struct Taken {
  const uint8_t *bytes = nullptr;
  std::vector<uint8_t> byteCopy;
  const uint8_t *binary = nullptr;
  std::vector<uint8_t> binaryCopy;
  void *handle = nullptr;
  std::vector<uint8_t> picture;
  std::string model;
};

std::vector<uint8_t> Picture(int32_t idc) {
  int32_t w = 0, h = 0;
  uint8_t *data = nullptr;
  if (CreateImageFromRecordBinaryField(14, idc, &w, &h, &data) != 1 || !data) return {};
  std::vector<uint8_t> p(data, data + 3 * static_cast<size_t>(w) * static_cast<size_t>(h));
  p.push_back(static_cast<uint8_t>(w));
  return p;
}

Taken Take(int32_t idc14) {
  Taken t;
  t.bytes = ReadNISTByteArray();
  if (t.bytes) t.byteCopy.assign(t.bytes, t.bytes + ReadSizeOfNISTByteArray());
  t.binary = ReadRecordBinaryField(14, idc14);
  if (t.binary) t.binaryCopy.assign(t.binary, t.binary + ReadSizeOfRecordBinaryField(14, idc14));
  t.handle = CreateHBITMAPfromRecordBinaryField(14, idc14);
  t.picture = Picture(idc14);
  t.model = Model();
  return t;
}

// What an edit answered and left.
struct Outcome {
  int32_t result = 0;
  std::string message, bytes, model;
  bool operator==(const Outcome &) const = default;
};

Outcome Observe(int32_t result) {
  Outcome o{result, nisttest::LastError(), "", Model()};
  if (const uint8_t *b = ReadNISTByteArray())
    o.bytes.assign(reinterpret_cast<const char *>(b), static_cast<size_t>(ReadSizeOfNISTByteArray()));
  return o;
}

struct Case {
  const char *name;
  std::function<int32_t(const Fixture &)> edit;
  // pugixml allocates (a text past its pages' share, or a page) in every edit but a deletion and a short text.
  bool pugixmlAllocates = true;
};

// Sweeps one edit with both hooks; returns what went wrong, one line each ("" when nothing did).
std::string Sweep(const Fixture &f, const Case &c) {
  std::string faults;
  auto fault = [&](const std::string &hook, int64_t k, const std::string &what) {
    if (faults.size() < 4000) faults += std::string(c.name) + ", " + hook + " allocation " + std::to_string(k) + ": " + what + "\n";
  };
  if (ReadText(f.xml) != 1) return "the fixture does not read\n";
  Take(f.type14);
  const Outcome expected = Observe(c.edit(f));
  if (expected.message != nisttest::kOk) return std::string(c.name) + ": the edit fails: " + expected.message + "\n";

  for (const bool pugi : {false, true}) {
    const std::string hook = pugi ? "pugixml" : "operator new";
    bool fired = true;
    int64_t k = 0;
    for (; fired && k < 20000; ++k) {
      if (ReadText(f.xml) != 1) return faults + "the fixture does not read\n";
      const Taken before = Take(f.type14);
      if (!before.bytes || !before.binary || !before.handle || before.picture.size() < 2)
        return faults + std::string(c.name) + ": nothing to hold before the edit\n";
      pugi ? allochook::FailPugiAfter(k) : allochook::FailAfter(k);
      const int32_t result = c.edit(f);
      fired = pugi ? allochook::PugiFired() : allochook::Fired();
      pugi ? allochook::FailPugiAfter(-1) : allochook::Disarm();
      if (!fired || result != 0 || nisttest::LastError() != kInternalFailure) {
        // Taken whole, then: as without a failure.
        if (!(Observe(result) == expected)) fault(hook, k, "answers otherwise than without a failure");
        continue;
      }
      // The pointers handed out still read the same bytes, and are those handed out again.
      if (std::memcmp(before.bytes, before.byteCopy.data(), before.byteCopy.size()) != 0) fault(hook, k, "the bytes changed");
      if (std::memcmp(before.binary, before.binaryCopy.data(), before.binaryCopy.size()) != 0)
        fault(hook, k, "the binary data changed");
      if (ReadNISTByteArray() != before.bytes) fault(hook, k, "the bytes moved");
      if (ReadSizeOfNISTByteArray() != static_cast<int32_t>(before.byteCopy.size())) fault(hook, k, "the size changed");
      if (ReadRecordBinaryField(14, f.type14) != before.binary) fault(hook, k, "the binary data moved");
      if (CreateHBITMAPfromRecordBinaryField(14, f.type14) != before.handle) fault(hook, k, "the handle changed");
      if (Picture(f.type14) != before.picture) fault(hook, k, "the picture changed");
      if (Model() != before.model) fault(hook, k, "the records changed:\n" + Model());
      // The same edit again answers as if the failed one had not come.
      if (!(Observe(c.edit(f)) == expected)) fault(hook, k, "the next edit answers otherwise");
    }
    if (fired) fault(hook, k, "the edit never succeeded");
    if (k < 2 && c.pugixmlAllocates == pugi) fault(hook, k, "no allocation failed");
  }
  return faults;
}

// Runs the sweep in a process of its own: the hooks and the engine are the process's.
std::string InChild(const Fixture &f, const Case &c) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string faults = Sweep(f, c);
    size_t done = 0;
    while (done < faults.size()) {
      const ssize_t n = write(fds[1], faults.data() + done, faults.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += std::string(c.name) + ": the process ended with status " + std::to_string(status) + "\n";
  return text;
}

}  // namespace

TEST(XmlEditAtomic, AFailedEditLeavesEverythingAsItWas) {
  SetCorvaneErrorReportMode(0);
  const Fixture f = MakeFixture();
  ASSERT_FALSE(f.xml.empty()) << nisttest::LastError();
  ASSERT_NE(f.xml.find("xsi:nil=\"true\""), std::string::npos);
  const std::vector<uint8_t> other = Pixels(9);
  const std::string longText(40000, 'N');  // larger than a page of pugixml's: allocated alone
  const char *text = longText.c_str();
  const Case cases[] = {
      {"Type-1 field", [&](const Fixture &) { return InsertRecordTxtField(1, 0, 8, "", text); }},
      {"Type-1 field, short", [](const Fixture &) { return InsertRecordTxtField(1, 0, 8, "", "ORI1"); }, false},
      {"Type-2 value replaced", [&](const Fixture &x) { return InsertRecordTxtField(2, x.type2, 30, "NAM_NM2", text); }},
      {"Type-2 nil value set", [](const Fixture &x) { return InsertRecordTxtField(2, x.type2, 35, "", "1980-02-03"); }, false},
      {"Type-2 nil value set among many attributes",
       [&](const Fixture &x) { return InsertRecordTxtField(2, x.type2, 30, "NAM_NM3", text); }},
      {"Type-2 value in new elements", [&](const Fixture &x) { return InsertRecordTxtField(2, x.type2, 30, "NAM_NM4", text); }},
      {"Type-14 field", [&](const Fixture &x) { return InsertRecordTxtField(14, x.type14, 20, "", text); }},
      {"Type-14 finger positions", [](const Fixture &x) { return InsertRecordTxtField(14, x.type14, 13, "", "3"); }, false},
      {"new Type-2 record", [&](const Fixture &) { return InsertRecordTxtField(2, -1, 30, "NAM_NM2", text); }},
      {"new Type-14 record",
       [&](const Fixture &) {
         return InsertRecordBinaryFieldFromMemory(14, -1, other.data(), kSide * kSide, "NONE", -1, kSide, kSide);
       }},
      {"new data for the Type-14 record",
       [&](const Fixture &x) {
         return InsertRecordBinaryFieldFromMemory(14, x.type14, other.data(), kSide * kSide, "NONE", -1, kSide, kSide);
       }},
      {"Type-2 record deleted", [](const Fixture &x) { return DeleteRecord(2, x.type2); }, false},
      {"Type-14 record deleted", [](const Fixture &x) { return DeleteRecord(14, x.type14); }, false},
  };
  for (const Case &c : cases) EXPECT_EQ(InChild(f, c), "") << c.name;
}

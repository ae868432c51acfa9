// What the library keeps between calls: once a large transaction is followed by a small one, the large one's
// blocks are let go, and the pages its record objects took go back to the system, whichever call brings the
// small one.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "common/process_memory.h"
#include "corvane.h"
#include "xml/xml_builder.h"

#if defined(CORVANE_TEST_ASAN)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's allocator, whose header g++ lacks
#endif

using namespace nisttest;

namespace {

constexpr size_t kMiB = size_t{1} << 20;
// Far larger than the library keeps a block for a small transaction (8 MiB), so that keeping it shows.
constexpr size_t kLarge = 72 * kMiB;
// What a small transaction and its spare block may add to the allocator's count and to the resident pages.
constexpr size_t kSlack = 16 * kMiB;

// Bytes the allocator has handed out and not had back (the sanitizer's own count when it stands in).
size_t AllocatedBytes() {
#if defined(CORVANE_TEST_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

std::string SmallTransaction() { return Transaction({{2, "0", Type2("0", {{30, "DOE"}})}}); }

// A Type-1 record listing a Type-2 record and a Type-16 record whose data is `dataSize` bytes, the three in
// one block filled once (touching memory is the cost of a test of this size).
std::string LargeTransaction(size_t dataSize) {
  const std::string type1 = Transaction({{2, "0", ""}, {16, "1", ""}});
  const std::string type2 = Type2("0");
  const std::string tail = std::string(1, GS) + "16.002:1" + GS + "16.999:";
  size_t len = 0;
  for (size_t digits = 1; digits < 20; ++digits) {
    len = 7 + digits + tail.size() + dataSize + 1;  // "16.001:", LEN, the fields, FS
    if (std::to_string(len).size() == digits) break;
  }
  std::string out;
  out.reserve(type1.size() + type2.size() + len);
  out += type1;
  out += type2;
  out += "16.001:" + std::to_string(len) + tail;
  out.append(dataSize, '\x5A');
  out += FS;
  return out;
}

// What a sequence of calls left held, in bytes above the figures before it.
struct Held {
  bool done = false;  // every call succeeded
  int64_t allocated = 0, resident = 0, peak = -1;
};

// What the child writes to the pipe `fds` before it ends; nothing done where it wrote nothing.
Held Received(const int fds[2], pid_t child) {
  close(fds[1]);
  Held held;
  const bool got = child > 0 && read(fds[0], &held, sizeof held) == static_cast<ssize_t>(sizeof held);
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return got ? held : Held{};
}

// Runs `calls` in a child process and measures what they leave held: each sequence starts from the same state,
// whatever an earlier one kept. With `trimmed`, the child's free pages go back to the system first.
Held Measured(const std::function<bool()> &calls, bool trimmed = false) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (trimmed) malloc_trim(0);
    Held held;
    const auto allocated = static_cast<int64_t>(AllocatedBytes()), resident = StatusKiB("VmRSS") * 1024;
    const bool peakKnown = ResetPeak();
    held.done = calls();
    held.allocated = static_cast<int64_t>(AllocatedBytes()) - allocated;
    held.resident = StatusKiB("VmRSS") * 1024 - resident;
    if (peakKnown) held.peak = StatusKiB("VmHWM") * 1024 - resident;
    const bool sent = write(fds[1], &held, sizeof held) == static_cast<ssize_t>(sizeof held);
    _exit(sent ? 0 : 1);
  }
  return Received(fds, child);
}

// `after` holds no more than `alone`, the same calls without what came before them, give or take `slack`.
void ExpectHeldAsAlone(const Held &after, const Held &alone, int64_t slack = static_cast<int64_t>(kSlack)) {
  EXPECT_LE(after.allocated - alone.allocated, slack)
      << (after.allocated - alone.allocated) / int64_t{kMiB} << " MiB more allocated";
#if !defined(CORVANE_TEST_ASAN)  // the sanitizer keeps freed memory a while, and shadows every page
  EXPECT_LE(after.resident - alone.resident, slack)
      << (after.resident - alone.resident) / int64_t{kMiB} << " MiB more resident";
#endif
}

// Reads the host's bytes without a copy of the test's own, which would count in the peak.
int32_t ReadInPlace(const std::string &bytes) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

// Holds the large transaction, edits it, then calls `smaller`.
Held AfterLargeThenSmall(const std::string &large, const std::function<bool()> &smaller) {
  return Measured([&] {
    return ReadInPlace(large) == 1 && InsertRecordTxtField(2, 0, 30, "", "DOE") == 0 && ReadNumberOfRecords(16) == 1 &&
           smaller() && ReadSizeOfNISTByteArray() < 1000;
  });
}

// What lets a large transaction go: a read of a small one, or a new one.
struct SmallerCall {
  const char *what;
  std::function<bool()> call;
};
const std::vector<SmallerCall> &SmallerCalls() {
  static const std::vector<SmallerCall> calls = {
      {"a read of a small transaction", [] { return Read(SmallTransaction()) == 1; }},
      {"a new transaction", [] { return CreateNewNISTFile() == 1; }},
  };
  return calls;
}

}  // namespace

// After a large transaction and an edit of it (two large blocks, one held, one spare), each way of bringing a
// small transaction hands both back: the allocator's count, and in a plain build the resident pages, fall back
// to what they were before the large transaction. The peak is the large transaction's block and its edit's.
TEST(MemoryHeld, ALargeTransactionsBlocksGoWithIt) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  char name[] = "/tmp/corvane-small-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(name, std::ios::binary) << SmallTransaction();
  ASSERT_EQ(Read(SmallTransaction()), 1);
  const std::string large = LargeTransaction(kLarge);
  const struct {
    const char *what;
    std::function<bool()> call;
  } smaller[] = {
      {"a read of a small transaction", [] { return Read(SmallTransaction()) == 1; }},
      {"a read of a small file", [&] { return ReadNISTFromFile(name) == 1; }},
      {"a new transaction", [] { return CreateNewNISTFile() == 1; }},
  };
  constexpr auto kSlackBytes = static_cast<int64_t>(kSlack);
  for (const auto &next : smaller) {
    SCOPED_TRACE(next.what);
    const Held held = AfterLargeThenSmall(large, next.call);
    ASSERT_TRUE(held.done);
    EXPECT_LE(held.allocated, kSlackBytes) << held.allocated / int64_t{kMiB} << " MiB kept";
#if !defined(CORVANE_TEST_ASAN)  // the sanitizer keeps freed memory a while, and shadows every page
    EXPECT_LE(held.resident, kSlackBytes) << held.resident / int64_t{kMiB} << " MiB resident";
    EXPECT_LE(held.peak, 2 * static_cast<int64_t>(kLarge) + kSlackBytes) << held.peak / int64_t{kMiB} << " MiB peak";
#endif
  }
  std::remove(name);
}

namespace {

constexpr int kManyRecords = 500000;

// A traditional transaction of `count` small Type-2 records.
std::string ManyType2Records(int count) {
  std::vector<Record> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records.push_back({2, std::to_string(i), Type2(std::to_string(i))});
  return Transaction(records);
}

// A Type-9 record in the standard format with IDC `idc` listing `count` minutiae, each with its index, position
// and direction, quality, type and two ridge counts: seven fields, its length field among them.
std::string Type9(const std::string &idc, int count) {
  std::string minutiae;
  for (int i = 0; i < count; ++i) {
    if (i) minutiae += static_cast<char>(RS);
    minutiae += std::to_string(i + 1) + "\x1f" + "12345678901" + "\x1f" + "50" + "\x1f" + "A" + "\x1f" + "2,53";
  }
  return TaggedRecord(9, {{2, idc}, {3, "0"}, {4, "S"}, {10, std::to_string(count)}, {11, "0"}, {12, minutiae}});
}

// A traditional transaction of `count` such Type-9 records of `minutiae` minutiae each, or with `type2Between`
// Type-2 records before each.
std::string Type9Records(int count, int minutiae, int type2Between = 0) {
  std::vector<Record> records;
  records.reserve(static_cast<size_t>(count) * static_cast<size_t>(1 + type2Between));
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < type2Between; ++k) {
      const std::string idc = std::to_string(records.size());
      records.push_back({2, idc, Type2(idc)});
    }
    const std::string idc = std::to_string(records.size());
    records.push_back({9, idc, Type9(idc, minutiae)});
  }
  return Transaction(records);
}

// An XML transaction of `count` small Type-2 records: a new one with a Type-2 record, that record repeated.
std::string ManyXmlType2Records(int count) {
  SetAnsiNistItlVersion(2000, 1);
  // A new record's result is its IDC, 0 here as after a refusal: the count tells them apart.
  const bool made = CreateNewNISTFile() == 1 && InsertRecordTxtField(2, -1, 39, "", "M") == 0 &&
                    ReadNumberOfRecords(2) == 1;
  const std::string one(reinterpret_cast<const char *>(ReadNISTByteArray()),
                        static_cast<size_t>(ReadSizeOfNISTByteArray()));
  SetAnsiNistItlVersion(2000, 0);
  const std::string open = "<itl:PackageDescriptiveTextRecord>", close = "</itl:PackageDescriptiveTextRecord>";
  const size_t begin = one.find(open), end = one.find(close);
  if (!made || begin == std::string::npos || end == std::string::npos) return "";
  const std::string record = one.substr(begin, end + close.size() - begin);
  const std::string id = "<nc:IdentificationID>0<";
  const size_t idAt = record.find(id);
  if (idAt == std::string::npos) return "";
  std::string out = one.substr(0, begin);
  out.reserve(one.size() + static_cast<size_t>(count) * (record.size() + 8));
  for (int i = 0; i < count; ++i) {
    out.append(record, 0, idAt + id.size() - 2);
    out += std::to_string(i);
    out.append(record, idAt + id.size() - 1, std::string::npos);
  }
  out.append(one, end + close.size(), std::string::npos);
  return out;
}

}  // namespace

// A transaction of many small records, in either encoding, read and edited (the edit builds the record objects
// anew beside the held ones), leaves their pages to the allocator when it is let go; once a small transaction
// follows, they go back to the system.
TEST(MemoryHeld, ManySmallRecordsGiveTheirPagesBack) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  ASSERT_EQ(Read(SmallTransaction()), 1);
  const struct {
    const char *what;
    int mode;
    std::string bytes;
  } large[] = {
      {"traditional", 0, ManyType2Records(kManyRecords)},
      {"XML", 1, ManyXmlType2Records(kManyRecords)},
  };
  for (const auto &held : large) {
    ASSERT_FALSE(held.bytes.empty()) << held.what;
    for (const auto &next : SmallerCalls()) {
      SCOPED_TRACE(std::string(held.what) + ", then " + next.what);
      const Held after = Measured([&] {
        SetAnsiNistItlVersion(2000, held.mode);
        const bool read = ReadInPlace(held.bytes) == 1 && ReadNumberOfRecords(2) == kManyRecords;
        return read && InsertRecordTxtField(1, 0, 5, "", "20250101") == 1 && next.call();
      });
      SetAnsiNistItlVersion(2000, 0);
      ASSERT_TRUE(after.done);
#if !defined(CORVANE_TEST_ASAN)  // the sanitizer keeps freed memory a while, and shadows every page
      EXPECT_LE(after.resident, static_cast<int64_t>(kSlack)) << after.resident / int64_t{kMiB} << " MiB resident";
#endif
    }
  }
}

namespace {

long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// What `series` answers (pages faulted in, or -1 when a call failed), run in a child process after `setup`,
// with the allocator's thresholds where they start as to trimming: the top of the heap goes back to the system
// once 128 KiB of it are free. Blocks up to 32 MiB come from the heap, as they do once a process has freed
// one that large.
long InChildTrimmingAt128KiB(const std::function<bool()> &setup, const std::function<long()> &series) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    constexpr int kTrimFrom = 128 * 1024, kHeapUpTo = 32 << 20;
    long faults = -1;
    if (mallopt(M_TRIM_THRESHOLD, kTrimFrom) == 1 && mallopt(M_MMAP_THRESHOLD, kHeapUpTo) == 1 && setup())
      faults = series();
    const bool sent = write(fds[1], &faults, sizeof faults) == static_cast<ssize_t>(sizeof faults);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  long faults = -1;
  if (child <= 0 || read(fds[0], &faults, sizeof faults) != static_cast<ssize_t>(sizeof faults)) faults = -1;
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return faults;
}

}  // namespace

// Every kind of edit of a held transaction of many records, in either encoding, keeps the heap it takes: once
// each kind has been made, more of them fault in next to no pages, where giving the heap's top back and taking
// it again would fault in the record objects' pages at each edit (a few MiB here). In the traditional encoding
// the transaction is read again halfway: that read, and the edits after it, take no pages either. An XML
// deletion is made but not counted: it pairs the type's records with the summary's entries in a list of its own.
TEST(MemoryHeld, EditsOfManyRecordsTakeTheirPagesOnce) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer's allocator neither trims nor reuses as the system's does";
#endif
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  constexpr int kRecords = 100000;
  const struct {
    const char *what;
    int mode, field;  // the Type-2 field edited: one each encoding reads back as written
    bool deletionCounted;
    bool readAgain;  // the series reads the transaction again halfway; that read is counted with the edits
    std::string bytes;
  } encodings[] = {
      {"traditional", 0, 30, true, true, ManyType2Records(kRecords)},
      {"XML", 1, 39, false, false, ManyXmlType2Records(kRecords)},
  };
  const std::vector<uint8_t> image(400, 0x55);
  for (const auto &encoding : encodings) {
    SCOPED_TRACE(encoding.what);
    ASSERT_FALSE(encoding.bytes.empty());
    int32_t imageIdc = -1;  // the Type-14 record's, once it is made
    long faults = 0;        // in the edits counted
    // One edit of each kind: a field, new image data, a new record and its deletion; `k` varies the values.
    auto edits = [&](int k) {
      auto counted = [&](bool count, auto &&call) {
        const long before = PageFaults();
        const bool done = call();
        if (count) faults += PageFaults() - before;
        return done;
      };
      std::vector<uint8_t> data = image;
      data[0] = static_cast<uint8_t>(k);
      const std::string value = k % 2 ? "F" : "M";
      int32_t added = -1;
      const char *v = value.c_str();
      auto field = [&] { return InsertRecordTxtField(2, kRecords / 2, encoding.field, "", v) == kRecords / 2; };
      auto newData = [&] {
        return InsertRecordBinaryFieldFromMemory(14, imageIdc, data.data(), 400, "NONE", 0, 20, 20) == imageIdc;
      };
      auto newRecord = [&] { return (added = InsertRecordTxtField(2, -1, encoding.field, "", v)) >= kRecords; };
      auto deletion = [&] { return DeleteRecord(2, added) == 1; };
      const bool done = counted(true, field) && counted(true, newData) && counted(true, newRecord) &&
                        counted(encoding.deletionCounted, deletion);
      // What the edits left, read back: the field, the data, the records.
      const char *text = ReadRecordTxtField(2, kRecords / 2, encoding.field, nullptr);
      const uint8_t *held = ReadRecordBinaryField(14, imageIdc);
      return done && text && value == text && held && ReadSizeOfRecordBinaryField(14, imageIdc) == 400 &&
             std::equal(data.begin(), data.end(), held) && ReadNumberOfRecords(2) == kRecords;
    };
    const long seriesFaults = InChildTrimmingAt128KiB(
        [&] {
          SetAnsiNistItlVersion(2000, encoding.mode);
          if (ReadInPlace(encoding.bytes) != 1) return false;
          imageIdc = InsertRecordBinaryFieldFromMemory(14, -1, image.data(), 400, "NONE", 0, 20, 20);
          return imageIdc >= 0 && ReadNumberOfRecords(14) == 1 && edits(0) && edits(1);
        },
        [&]() -> long {
          faults = 0;
          for (int k = 2; k < 4; ++k)
            if (!edits(k)) return -1;
          if (encoding.readAgain) {
            // The transaction read again and its image record made again: the read takes the objects the edits
            // kept, and the edits after it find the storage they use.
            const long before = PageFaults();
            if (ReadInPlace(encoding.bytes) != 1) return -1;
            imageIdc = InsertRecordBinaryFieldFromMemory(14, -1, image.data(), 400, "NONE", 0, 20, 20);
            if (imageIdc < 0) return -1;
            faults += PageFaults() - before;
          }
          for (int k = 4; k < 6; ++k)
            if (!edits(k)) return -1;
          return faults;
        });
    ASSERT_GE(seriesFaults, 0) << "an edit failed";
    // 16 edits (12 in XML); a page each would be far more than they need.
    EXPECT_LE(seriesFaults, 16) << seriesFaults << " pages faulted in";
  }
  SetAnsiNistItlVersion(2000, 0);
}

// A mid-sized XML transaction: 40,000 records whose document (about 34 MB of text) takes more than its record
// objects. Its document counts towards what is let go, so a small read or a new transaction after it hands
// its pages back: the resident memory falls to within a small transaction's slack.
TEST(MemoryHeld, AMidSizedXmlDocumentGivesItsPagesBack) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  ASSERT_EQ(Read(SmallTransaction()), 1);
  constexpr int kRecords = 40000;
  // Each record carries a remark of 600 characters, as a record of a real transaction carries its texts.
  std::string bytes = ManyXmlType2Records(kRecords);
  ASSERT_FALSE(bytes.empty());
  const std::string remark = "<!--" + std::string(600, 'r') + "-->";
  std::string padded;
  padded.reserve(bytes.size() + kRecords * remark.size());
  const std::string close = "</itl:PackageDescriptiveTextRecord>";
  size_t from = 0;
  for (size_t at = bytes.find(close); at != std::string::npos; at = bytes.find(close, from)) {
    padded.append(bytes, from, at - from);
    padded += remark;
    from = at;
    padded.append(close);
    from += close.size();
  }
  padded.append(bytes, from, std::string::npos);
  bytes.swap(padded);
  ASSERT_GT(bytes.size(), size_t{32} * kMiB);
  for (const auto &next : SmallerCalls()) {
    SCOPED_TRACE(next.what);
    const Held after = Measured([&] {
      SetAnsiNistItlVersion(2000, 1);
      return ReadInPlace(bytes) == 1 && ReadNumberOfRecords(2) == kRecords && next.call();
    });
    SetAnsiNistItlVersion(2000, 0);
    ASSERT_TRUE(after.done);
#if !defined(CORVANE_TEST_ASAN)  // the sanitizer keeps freed memory a while, and shadows every page
    EXPECT_LE(after.resident, static_cast<int64_t>(kSlack)) << after.resident / int64_t{kMiB} << " MiB resident";
#endif
  }
}

// After an XML document holding a 24 MiB text value, read as one text or as text and CDATA joined, later small
// reads hold what they hold alone: the readers' buffers go with the large value (allocated bytes, and in a
// plain build resident pages).
TEST(MemoryHeld, ALargeXmlValuesBuffersGoWithIt) {
  SetCorvaneErrorReportMode(0);
  using namespace xmltest;
  const std::string shell =
      Package(Type1(ContentSummary({{2, "0"}})) + Type2("0", El("int-i:RecordSubject", El("int-i:PersonSexCode", "@"))));
  const size_t at = shell.find('@');
  // The document with `size` letters F in place of the value, `cdata` of them in a CDATA section.
  const auto document = [&](size_t size, size_t cdata) {
    std::string out;
    out.reserve(shell.size() + size + 12);
    out.append(shell, 0, at).append(size - cdata, 'F');
    if (cdata > 0) out.append("<![CDATA[").append(cdata, 'F').append("]]>");
    return out.append(shell, at + 1);
  };
  const std::string small = Package(Type1(ContentSummary({{2, "0"}})) + Type2("0", El("int-i:RecordSubject", El("int-i:PersonSexCode", "M"))));
  constexpr size_t kValue = 24 * kMiB;  // above the slack, so that keeping it shows
  const std::vector<std::pair<const char *, std::string>> large = {
      {"one text", document(kValue, 0)},
      {"text and CDATA", document(kValue, kValue / 2)},
  };
  const auto smallReads = [&] {
    SetAnsiNistItlVersion(2000, 1);
    bool ok = true;
    for (int i = 0; i < 3; ++i) ok = ok && ReadInPlace(small) == 1 && xmltest::Field(2, 0, 39) == "M";
    return ok;
  };
  const Held alone = Measured(smallReads);
  ASSERT_TRUE(alone.done);
  for (const auto &[what, text] : large) {
    SCOPED_TRACE(what);
    const std::string &bytes = text;  // a lambda cannot take a structured binding
    const Held after = Measured([&] {
      SetAnsiNistItlVersion(2000, 1);
      return ReadInPlace(bytes) == 1 && ReadSizeOfRecordTxtField(2, 0, 39, "") >= static_cast<int32_t>(kValue) &&
             smallReads();
    });
    ASSERT_TRUE(after.done);
    ExpectHeldAsAlone(after, alone);
  }
  SetAnsiNistItlVersion(2000, 0);
}

namespace {

// The content summary check of an XML read keeps what it fills for the next read; once a small transaction
// follows one whose summary lists many records out of document order (its entries' listing and index, a few
// MiB), that goes too, whichever call brings it: the allocator's count is what it is after the same records
// read without a summary.
TEST(MemoryHeld, ALargeSummarysCheckGoesWithIt) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  ASSERT_EQ(Read(SmallTransaction()), 1);
  constexpr int kRecords = 100000;
  std::vector<xmltest::Summary> summary;
  std::string records;
  for (int k = kRecords; k >= 1; --k) summary.push_back({2, std::to_string(k)});
  for (int k = 1; k <= kRecords; ++k) records += xmltest::Type2(std::to_string(k));
  const std::string listed = xmltest::Package(xmltest::Type1(xmltest::ContentSummary(summary)) + records),
                    unlisted = xmltest::Package(xmltest::Type1("") + records),
                    small = xmltest::Package(xmltest::Type1(xmltest::ContentSummary({{2, "1"}})) + xmltest::Type2("1"));
  const struct {
    const char *what;
    std::function<bool()> call;
  } calls[] = {
      {"a read of a small XML transaction", [&] { return ReadInPlace(small) == 1; }},
      {"a new XML transaction", [] { return CreateNewNISTFile() == 1; }},
      {"a read of a small traditional transaction", [] { return Read(SmallTransaction()) == 1; }},
  };
  for (const auto &next : calls) {
    SCOPED_TRACE(next.what);
    auto after = [&](const std::string &large) {
      return Measured([&] {
        SetAnsiNistItlVersion(2000, 1);
        return ReadInPlace(large) == 1 && ReadNumberOfRecords(2) == kRecords &&
               std::string(ReadCorvaneLastErrorMessage()) == "OK. No error" && next.call();
      });
    };
    const Held checked = after(listed), unchecked = after(unlisted);
    SetAnsiNistItlVersion(2000, 0);
    ASSERT_TRUE(checked.done);
    ASSERT_TRUE(unchecked.done);
    EXPECT_LE(checked.allocated - unchecked.allocated, int64_t{256} << 10)
        << (checked.allocated - unchecked.allocated) / 1024 << " KiB more allocated";
  }
}

// A Type-14 record of the ten-print sample: its fields 3 to 13 and its WSQ data.
struct Print {
  std::vector<Field> fields;
  std::string data;
};

std::vector<Print> TenPrints() {
  std::vector<Print> prints;
  if (ReadNISTFromFile(TestData("traditional/nist-type-14-tpcard.eft").c_str()) != 1) return prints;
  const int count = ReadNumberOfRecords(14);
  for (int i = 1; i <= count; ++i) {
    const int idc = ReadIDCofRecord(14, i);
    Print p;
    for (int field = 3; field <= 13; ++field)
      if (const std::string value = ReadRecordTxtField(14, idc, field, ""); !value.empty())
        p.fields.push_back({field, value});
    const uint8_t *data = ReadRecordBinaryField(14, idc);
    if (!data) return {};
    p.data.assign(reinterpret_cast<const char *>(data), static_cast<size_t>(ReadSizeOfRecordBinaryField(14, idc)));
    prints.push_back(std::move(p));
  }
  return prints;
}

// The prints repeated `copies` times as Type-14 records with IDCs 1, 2, ..., in either encoding (in XML with
// only their compression and data).
std::string ManyPrints(const std::vector<Print> &prints, int copies, bool xml) {
  std::vector<Record> records;
  std::vector<xmltest::Summary> summary;
  std::string xmlRecords;
  for (int copy = 0; copy < copies; ++copy)
    for (const Print &p : prints) {
      const std::string idc = std::to_string(records.size() + summary.size() + 1);
      if (xml) {
        summary.push_back({14, idc});
        const std::vector<uint8_t> data(p.data.begin(), p.data.end());
        xmlRecords += xmltest::Record("itl:PackageFingerprintImageRecord", 14, idc,
                                      xmltest::El("biom:FingerImpressionImage",
                                                  {xmltest::El("biom:ImageCompressionAlgorithmText", "WSQ20"),
                                                   xmltest::El("nc:BinaryBase64Object", xmltest::Base64(data))}));
        continue;
      }
      std::vector<Field> fields = {{2, idc}};
      fields.insert(fields.end(), p.fields.begin(), p.fields.end());
      records.push_back({14, idc, TaggedRecordWithData(14, fields, p.data)});
    }
  if (xml) return xmltest::Package(xmltest::Type1(xmltest::ContentSummary(summary)) + xmlRecords);
  return Transaction(records);
}

}  // namespace

// A transaction of 840 WSQ prints (40 MB, in XML 54 MB of text), read alone or with pictures of 60 of them
// drawn, then a small read: its blocks or document, its records' pictures, the pixel blocks kept for pictures
// to come and the decoder's work planes all go, leaving within a small transaction's slack of what the small
// read alone leaves.
TEST(MemoryHeld, LargeImageRecordsAndTheirPicturesGoWithThem) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const std::vector<Print> prints = TenPrints();
  ASSERT_EQ(prints.size(), 14u) << "the ten-print sample";
  constexpr int kCopies = 60, kRecords = 14 * kCopies;
  ASSERT_EQ(Read(SmallTransaction()), 1);
  const Held alone = Measured([] { return Read(SmallTransaction()) == 1; });
  ASSERT_TRUE(alone.done);
  for (const bool xml : {false, true}) {
    const std::string large = ManyPrints(prints, kCopies, xml);
    ASSERT_GT(large.size(), size_t{38} * kMiB);
    for (const int renders : {0, 60}) {
      SCOPED_TRACE(std::string(xml ? "XML, " : "traditional, ") + std::to_string(renders) + " pictures drawn");
      const Held after = Measured([&] {
        bool done = ReadInPlace(large) == 1 && ReadNumberOfRecords(14) == kRecords;
        for (int idc = 1; done && idc <= renders; ++idc) {
          int32_t width = 0, height = 0;
          uint8_t *planes = nullptr;
          done = CreateImageFromRecordBinaryField(14, idc, &width, &height, &planes) == 1 && width > 0 && height > 0;
        }
        return done && Read(SmallTransaction()) == 1;
      });
      ASSERT_TRUE(after.done);
      ExpectHeldAsAlone(after, alone);
    }
  }
}

// A large field's text handed to the host lasts until the host's next call: once a smaller transaction takes
// the place of its own, its block goes too.
TEST(MemoryHeld, ALargeFieldsTextGoesWithItsTransaction) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  constexpr size_t kText = 24 * kMiB;
  const std::string large = Transaction({{2, "0", Type2("0", {{30, std::string(kText, 'D')}})}});
  ASSERT_EQ(Read(SmallTransaction()), 1);
  for (const auto &next : SmallerCalls()) {
    SCOPED_TRACE(next.what);
    const Held after = Measured([&] {
      SetAnsiNistItlVersion(2000, 0);
      return ReadInPlace(large) == 1 && std::string(ReadRecordTxtField(2, 0, 30, "")).size() == kText &&
             next.call();
    });
    ASSERT_TRUE(after.done);
    EXPECT_LE(after.allocated, static_cast<int64_t>(kSlack)) << after.allocated / int64_t{kMiB} << " MiB kept";
  }
}

namespace {

// A transaction of uncompressed 8-bit grey pictures of the given sides, as Type-14 records (Type-15 for a palm),
// each picture a ramp so that its pages are written.
std::string RawPictures(int type, int count, int side) {
  std::string data(static_cast<size_t>(side) * static_cast<size_t>(side), '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::vector<Record> records;
  for (int i = 1; i <= count; ++i) {
    const std::string idc = std::to_string(i), s = std::to_string(side);
    records.push_back({type, idc,
                       TaggedRecordWithData(type, {{2, idc}, {6, s}, {7, s}, {11, "NONE"}, {12, "8"}}, data)});
  }
  return Transaction(records);
}

// Every picture of the records of `type` drawn, through its handle (the planes of a large picture would stay
// until the next planes are asked for, as that call promises).
bool DrawAll(int type) {
  const int count = ReadNumberOfRecords(type);
  for (int i = 1; i <= count; ++i)
    if (CreateHBITMAPfromRecordBinaryField(type, ReadIDCofRecord(type, i)) == nullptr) return false;
  return count > 0;
}

}  // namespace

// Large pictures drawn (four 3000 x 3000 prints, or one 2750 x 2750 palm), then a small transaction of three
// small pictures read and drawn: the large pictures' pixel blocks, which none of the small pictures can take,
// go, leaving within a small transaction's slack of what reading and drawing the small one alone leaves.
TEST(MemoryHeld, PixelBlocksOfLargePicturesGoWhenSmallPicturesFollow) {
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  const std::string small = RawPictures(14, 3, 100);
  ASSERT_EQ(Read(small), 1);
  ASSERT_TRUE(DrawAll(14));
  const Held alone = Measured([&] { return ReadInPlace(small) == 1 && DrawAll(14); });
  ASSERT_TRUE(alone.done);
  const struct {
    const char *what;
    int type, count, side;
  } cases[] = {{"four 3000 x 3000 prints", 14, 4, 3000}, {"a 2750 x 2750 palm", 15, 1, 2750}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string large = RawPictures(c.type, c.count, c.side);
    const Held after = Measured([&] {
      return ReadInPlace(large) == 1 && DrawAll(c.type) && ReadInPlace(small) == 1 && DrawAll(14);
    });
    ASSERT_TRUE(after.done);
    ExpectHeldAsAlone(after, alone);
  }
}

namespace {

// A transaction made by the library in the given encoding: grey ramps of the given side (3000 unless said),
// uncompressed, one record of each type listed.
std::string LargePicturesMade(const std::vector<int> &types, bool xml, size_t side = 3000) {
  std::vector<uint8_t> ramp(side * side);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7);
  SetAnsiNistItlVersion(2011, xml ? 1 : 0);
  const auto s = static_cast<int32_t>(side);
  if (CreateNewNISTFile() != 1) return "";
  for (const int type : types) {
    InsertRecordBinaryFieldFromMemory(type, -1, ramp.data(), static_cast<int32_t>(ramp.size()), "NONE", -1, s, s);
    if (LastError() != kOk) return "";  // the first record's IDC is 0, as a refusal's answer
  }
  const uint8_t *bytes = ReadNISTByteArray();
  return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(ReadSizeOfNISTByteArray()))
               : "";
}

}  // namespace

// Two Type-13 and two Type-14 pictures drawn, then both Type-14 records deleted (and a Type-13 field edited): the
// deleted pictures' pixel blocks go, since the pictures still held keep their own, and so does the text of the
// deleted records: within a small transaction's slack of the remaining transaction read fresh and drawn.
TEST(MemoryHeld, PixelBlocksOfDeletedPicturesGoWhileTheOthersStayDrawn) {
  SetCorvaneErrorReportMode(0);
  for (const bool xml : {false, true}) {
    const std::string both = LargePicturesMade({13, 13, 14, 14}, xml);
    ASSERT_FALSE(both.empty()) << LastError();
    ASSERT_EQ(ReadInPlace(both), 1);
    ASSERT_EQ(DeleteRecord(14, ReadIDCofRecord(14, 2)), 1);
    ASSERT_EQ(DeleteRecord(14, ReadIDCofRecord(14, 1)), 1);
    const uint8_t *held = ReadNISTByteArray();
    const std::string remaining(reinterpret_cast<const char *>(held), static_cast<size_t>(ReadSizeOfNISTByteArray()));
    ASSERT_EQ(ReadNumberOfRecords(13), 2);
    for (const bool edit : {false, true}) {
      SCOPED_TRACE(std::string(xml ? "XML" : "traditional") + (edit ? ", a Type-13 field edited" : ""));
      const Held alone = Measured([&] { return ReadInPlace(remaining) == 1 && DrawAll(13); });
      ASSERT_TRUE(alone.done);
      const Held after = Measured([&] {
        return ReadInPlace(both) == 1 && DrawAll(13) && DrawAll(14) && DeleteRecord(14, ReadIDCofRecord(14, 2)) == 1 &&
               DeleteRecord(14, ReadIDCofRecord(14, 1)) == 1 &&
               (!edit || (InsertRecordTxtField(13, ReadIDCofRecord(13, 1), 4, "", "ABC"), LastError() == kOk)) &&
               DrawAll(13);
      });
      ASSERT_TRUE(after.done);
      ExpectHeldAsAlone(after, alone);
    }
  }
}

namespace {

// What free pages and allocator rounding may set apart two ways of coming to one transaction: less than one
// picture of the test's, whose payload kept or left resident shows.
constexpr int64_t kFewMiB = int64_t{2} << 20;

// The held transaction's bytes, as a host saving it reads them.
std::string HeldBytes() {
  const uint8_t *bytes = ReadNISTByteArray();
  return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(ReadSizeOfNISTByteArray()))
               : "";
}

// Every record of `type` edited by `edit` (given its IDC), the last first, the bytes read after each edit
// when `save` is set.
template <class Edit>
bool EditEach(int type, bool save, Edit &&edit) {
  for (int i = ReadNumberOfRecords(type); i >= 1; --i)
    if (!edit(ReadIDCofRecord(type, i)) || (save && HeldBytes().empty())) return false;
  return true;
}

bool DeleteAll(int type, bool save) {
  return EditEach(type, save, [&](int32_t idc) { return DeleteRecord(type, idc) == 1; }) &&
         ReadNumberOfRecords(type) == 0;
}

// Each picture replaced by a 100 x 100 grey one, uncompressed.
bool ReplaceBySmallPictures(int type, bool save) {
  const std::vector<uint8_t> small(100 * 100, 0x33);
  return ReadNumberOfRecords(type) > 0 && EditEach(type, save, [&](int32_t idc) {
           return InsertRecordBinaryFieldFromMemory(type, idc, small.data(), static_cast<int32_t>(small.size()),
                                                    "NONE", -1, 100, 100) == idc &&
                  LastError() == kOk;
         });
}

}  // namespace

// Four 2000 x 2000 pictures read (16 MB of data; 21 MB of XML text), then a series of edits that each let go
// less than a large amount but together let go most of it: the records deleted one by one, or their pictures
// replaced by small ones with the bytes read after each edit, as a host saving each step does. The allocator's
// count and the resident memory end within a few MiB of the transaction that remains read fresh, in both
// encodings. Each measure starts in a process of its own whose free pages went back to the system, so that
// pages the test's own process left free do not hide those the calls take.
TEST(MemoryHeld, ASeriesOfEditsHandsBackWhatItLetsGoTogether) {
  SetCorvaneErrorReportMode(0);
  const struct {
    const char *what;
    bool (*edits)(int type, bool save);
    bool save;
  } series[] = {
      {"deleted one by one", DeleteAll, false},
      {"pictures replaced by small ones, saved after each", ReplaceBySmallPictures, true},
  };
  for (const bool xml : {false, true}) {
    const std::string four = LargePicturesMade({14, 14, 14, 14}, xml, 2000);
    ASSERT_GT(four.size(), size_t{16000000}) << LastError();
    for (const auto &s : series) {
      SCOPED_TRACE(std::string(xml ? "XML, " : "traditional, ") + s.what);
      ASSERT_EQ(ReadInPlace(four), 1);
      ASSERT_TRUE(s.edits(14, false));
      const std::string remainder = HeldBytes();
      // The parent holds nothing large when the children start, in either encoding.
      SetAnsiNistItlVersion(2011, 0);
      ASSERT_EQ(Read(SmallTransaction()), 1);
      const auto read = [&](const std::string &bytes) {
        SetAnsiNistItlVersion(2011, xml ? 1 : 0);
        return ReadInPlace(bytes) == 1;
      };
      const Held alone = Measured([&] { return read(remainder) && HeldBytes() == remainder; }, true);
      const Held after = Measured([&] { return read(four) && s.edits(14, s.save) && HeldBytes() == remainder; }, true);
      ASSERT_TRUE(alone.done);
      ASSERT_TRUE(after.done);
      ExpectHeldAsAlone(after, alone, kFewMiB);
    }
  }
  SetAnsiNistItlVersion(2000, 0);
}

namespace {

// A transaction made by the library in the given encoding: `count` grey ramps of `width` x `height`,
// uncompressed, as records of `type` (14 unless given).
std::string PicturesMade(int count, int width, int height, bool xml, int type = 14) {
  std::vector<uint8_t> ramp(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7);
  SetAnsiNistItlVersion(2011, xml ? 1 : 0);
  if (CreateNewNISTFile() != 1) return "";
  for (int i = 0; i < count; ++i) {
    InsertRecordBinaryFieldFromMemory(type, -1, ramp.data(), static_cast<int32_t>(ramp.size()), "NONE", -1, width,
                                      height);
    if (LastError() != kOk) return "";
  }
  return HeldBytes();
}

// The first Type-14 picture drawn, when `draw` is set.
bool DrawFirst(bool draw) { return !draw || CreateHBITMAPfromRecordBinaryField(14, ReadIDCofRecord(14, 1)) != nullptr; }

// The Type-14 records past the first `kept` deleted one by one, the last first, the first picture drawn after
// each deletion when `draw` is set.
bool DeleteAllBut(int kept, bool draw) {
  for (int i = ReadNumberOfRecords(14); i > kept; --i)
    if (DeleteRecord(14, ReadIDCofRecord(14, i)) != 1 || !DrawFirst(draw)) return false;
  return ReadNumberOfRecords(14) == kept;
}

// Of five pictures, the last two deleted and the two before them given 8 x 8 data; the first kept.
bool MixedEdits(bool draw) {
  const std::vector<uint8_t> tiny(64, 0x33);
  for (int i = 5; i >= 4; --i)
    if (DeleteRecord(14, ReadIDCofRecord(14, i)) != 1 || !DrawFirst(draw)) return false;
  for (int i = 3; i >= 2; --i) {
    const int32_t idc = ReadIDCofRecord(14, i);
    if (InsertRecordBinaryFieldFromMemory(14, idc, tiny.data(), 64, "NONE", -1, 8, 8) != idc || LastError() != kOk ||
        !DrawFirst(draw))
      return false;
  }
  return ReadNumberOfRecords(14) == 3;
}

// The bytes in a file of their own, as a host reads them (the file's read gives the block room for edits), gone
// with the object.
struct BytesInFile {
  std::string path;
  BytesInFile(const std::string &bytes, bool xml) {
    char name[] = "/tmp/corvane-series-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    close(fd);
    path = std::string(name) + (xml ? ".xml" : ".an2");
    std::ofstream(path, std::ios::binary) << bytes;
    std::remove(name);
  }
  ~BytesInFile() { std::remove(path.c_str()); }
};

// The pictures a series case draws: none (0), the first Type-14 one (1), or every one of Types 13 and 14 (2).
bool DrawAs(int draw) {
  if (draw != 2) return DrawFirst(draw != 0);
  for (const int type : {13, 14})
    if (ReadNumberOfRecords(type) > 0 && !DrawAll(type)) return false;
  return true;
}

// The last `count` records of `type` deleted one by one.
bool DeleteLast(int type, int count) {
  for (int i = 0; i < count; ++i)
    if (DeleteRecord(type, ReadIDCofRecord(type, ReadNumberOfRecords(type))) != 1) return false;
  return true;
}

// The first `count` pictures of `type` given 100 x 100 grey data one by one, the bytes handed out after each (as
// a host saving each step reads them, without a copy of the test's).
bool ReplaceFirst(int type, int count) {
  const std::vector<uint8_t> small(100 * 100, 0x33);
  for (int i = 1; i <= count; ++i) {
    const int32_t idc = ReadIDCofRecord(type, i);
    if (InsertRecordBinaryFieldFromMemory(type, idc, small.data(), static_cast<int32_t>(small.size()), "NONE", -1,
                                          100, 100) != idc ||
        LastError() != kOk || !ReadNISTByteArray())
      return false;
  }
  return true;
}

// Of four drawn Type-14 pictures, the last two given 8 x 8 data, the last deleted, and all drawn again.
bool SmallDataThenDeletion() {
  const std::vector<uint8_t> tiny(64, 0x33);
  for (int i = 3; i <= 4; ++i) {
    const int32_t idc = ReadIDCofRecord(14, i);
    if (InsertRecordBinaryFieldFromMemory(14, idc, tiny.data(), 64, "NONE", -1, 8, 8) != idc || LastError() != kOk)
      return false;
  }
  return DeleteLast(14, 1) && DrawAs(2);
}

// A 4000 x 4000 grey ramp (16 MB) put into a new Type-14 record, then that record deleted or, with `replaced`, its
// data replaced by 100 x 100 grey data.
bool LargePictureInAndOut(bool replaced) {
  constexpr int kSide = 4000;
  int32_t idc = 0;
  {
    std::vector<uint8_t> ramp(size_t{kSide} * kSide);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7);
    idc = InsertRecordBinaryFieldFromMemory(14, -1, ramp.data(), static_cast<int32_t>(ramp.size()), "NONE", -1, kSide,
                                            kSide);
  }
  if (LastError() != kOk) return false;
  if (!replaced) return DeleteRecord(14, idc) == 1;
  const std::vector<uint8_t> small(100 * 100, 0x33);
  return InsertRecordBinaryFieldFromMemory(14, idc, small.data(), static_cast<int32_t>(small.size()), "NONE", -1, 100,
                                           100) == idc &&
         LastError() == kOk;
}

// The edits of the series tested below, by number, as the process of its own is given them.
bool SeriesEdits(int series, int draw) {
  switch (series) {
    case 0: return DeleteAllBut(8, draw != 0);
    case 1: return MixedEdits(draw != 0);
    case 2: return DeleteLast(13, 14);
    case 3: return DeleteLast(13, 40);
    case 4: return SmallDataThenDeletion();
    case 5: return DeleteLast(14, 40);
    case 6: return ReplaceFirst(13, 20);
    case 7: return DeleteLast(13, 25);
    case 8: return LargePictureInAndOut(false);
    case 9: return LargePictureInAndOut(true);
    case 10: return InsertRecordTxtField(2, 7, 30, "", "DOE") == 7 && LastError() == kOk;
    case 11: return DeleteRecord(2, 7) == 1 && LastError() == kOk;
    default: return false;
  }
}

constexpr const char *kSeriesCase = "CORVANE_TEST_SERIES_CASE";
constexpr int kThenRead = 10;

// What a series case measures in a process of its own (this test program started again, running the case the
// environment names): the bytes of `file` read (in the encoding `xml`), the pictures `draw` names drawn (DrawAs)
// and the series' edits when `series` is 0 or more, then from series kThenRead on the file `expected` read; the
// held bytes are then checked against `expected`.
Held InProcessOfItsOwn(const BytesInFile &file, bool xml, int series, int draw, const BytesInFile &expected) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const std::string caseText = file.path + "|" + expected.path + "|" + std::to_string(xml) + "|" +
                           std::to_string(series) + "|" + std::to_string(draw) + "|" + std::to_string(fds[1]);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    setenv(kSeriesCase, caseText.c_str(), 1);
    execl("/proc/self/exe", "test_engine", "--gtest_filter=MemoryHeldSeriesCase.Run", static_cast<char *>(nullptr));
    _exit(127);
  }
  return Received(fds, child);
}

}  // namespace

// The case a series test starts in a process of its own (nothing without it).
TEST(MemoryHeldSeriesCase, Run) {
  const char *caseText = getenv(kSeriesCase);
  if (!caseText) return;
  char file[256] = {}, expected[256] = {};
  int xml = 0, series = 0, draw = 0, fd = -1;
  ASSERT_EQ(sscanf(caseText, "%255[^|]|%255[^|]|%d|%d|%d|%d", file, expected, &xml, &series, &draw, &fd), 6);
  std::ifstream in(expected, std::ios::binary);
  const std::string remainder((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2011, xml);
  Held held;
  const auto allocated = static_cast<int64_t>(AllocatedBytes()), resident = StatusKiB("VmRSS") * 1024;
  held.done = ReadNISTFromFile(file) == 1 && DrawAs(draw) && (series < 0 || SeriesEdits(series, draw)) &&
              (series < kThenRead || ReadNISTFromFile(expected) == 1);
  held.allocated = static_cast<int64_t>(AllocatedBytes()) - allocated;
  held.resident = StatusKiB("VmRSS") * 1024 - resident;
  // Checked once measured: the copy the check makes is the test's.
  held.done = held.done && HeldBytes() == remainder;
  ASSERT_EQ(write(fd, &held, sizeof held), static_cast<ssize_t>(sizeof held));
}

// Series of edits that each let go little, in both encodings, with a kept picture drawn after each edit or none:
// 240 pictures of 300 x 200 (14 MB of data), all but 8 deleted one by one; five pictures of 1800 x 1800, two
// deleted and two given 8 x 8 data. The allocator's count and the resident memory end within a few MiB of the
// remainder read fresh (and its first picture drawn), each read from a file and measured in a process of its own,
// as hosts load the library.
TEST(MemoryHeld, ManySmallEditsEndNearTheRemainderReadFresh) {
  SetCorvaneErrorReportMode(0);
  const struct {
    const char *what;
    int count, width, height;
  } series[] = {
      {"240 small pictures, all but 8 deleted", 240, 300, 200},
      {"five large pictures, two deleted, two given small data", 5, 1800, 1800},
  };
  for (const bool xml : {false, true}) {
    for (int n = 0; n < 2; ++n) {
      const auto &s = series[n];
      const std::string all = PicturesMade(s.count, s.width, s.height, xml);
      ASSERT_FALSE(all.empty()) << LastError();
      ASSERT_EQ(ReadInPlace(all), 1);
      ASSERT_TRUE(SeriesEdits(n, 0));
      const BytesInFile allFile(all, xml), remainderFile(HeldBytes(), xml);
      SetAnsiNistItlVersion(2011, 0);
      ASSERT_EQ(Read(SmallTransaction()), 1);
      for (const bool draw : {false, true}) {
        SCOPED_TRACE(std::string(xml ? "XML, " : "traditional, ") + s.what + (draw ? ", drawn" : ""));
        const Held alone = InProcessOfItsOwn(remainderFile, xml, -1, draw, remainderFile);
        const Held after = InProcessOfItsOwn(allFile, xml, n, draw, remainderFile);
        ASSERT_TRUE(alone.done);
        ASSERT_TRUE(after.done);
        ExpectHeldAsAlone(after, alone, kFewMiB);
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
}

// A small transaction read after a large one holds what it holds read alone, within a few MiB, in both encodings
// and with its picture drawn or not: after a 12 MB XML document whose bytes the host read, and after one field of
// a traditional transaction of 500,000 records edited (the edit kept the storage of its record list and IDC
// index, which the small read takes).
TEST(MemoryHeld, ASmallReadAfterALargeTransactionHoldsWhatItHoldsAlone) {
  SetCorvaneErrorReportMode(0);
  const std::string largeXml = LargePicturesMade({14}, true, 3000);
  ASSERT_GT(largeXml.size(), size_t{12000000}) << LastError();
  const std::string manyRecords = ManyType2Records(kManyRecords);
  const struct {
    const char *what;
    const std::string &bytes;
    bool xml;
    bool (*then)();
  } large[] = {
      {"an XML document, its bytes read", largeXml, true, [] { return HeldBytes().size() > 12000000; }},
      {"500,000 records, a field edited", manyRecords, false,
       [] { return InsertRecordTxtField(2, 7, 30, "", "DOE") == 7 && LastError() == kOk; }},
  };
  const struct {
    const char *what;
    std::string bytes;
    bool xml;
  } small[] = {
      {"a small traditional transaction", PicturesMade(2, 100, 100, false), false},
      {"a small XML transaction", PicturesMade(2, 100, 100, true), true},
  };
  for (const auto &s : small) {
    ASSERT_FALSE(s.bytes.empty());
    for (const bool draw : {false, true}) {
      const auto readSmall = [&] {
        SetAnsiNistItlVersion(2011, s.xml ? 1 : 0);
        return ReadInPlace(s.bytes) == 1 && DrawFirst(draw);
      };
      SetAnsiNistItlVersion(2011, 0);
      ASSERT_EQ(Read(SmallTransaction()), 1);
      const Held alone = Measured(readSmall, true);
      ASSERT_TRUE(alone.done);
      for (const auto &l : large) {
        SCOPED_TRACE(std::string(l.what) + ", then " + s.what + (draw ? ", drawn" : ""));
        const Held after = Measured(
            [&] {
              SetAnsiNistItlVersion(2011, l.xml ? 1 : 0);
              return ReadInPlace(l.bytes) == 1 && l.then() && readSmall();
            },
            true);
        ASSERT_TRUE(after.done);
        ExpectHeldAsAlone(after, alone, kFewMiB);
      }
    }
  }
  SetAnsiNistItlVersion(2000, 0);
}

namespace {

// The ten-print sample's print of the most pixels (1.6 million), alone in a transaction of either encoding.
std::string LargestPrint(bool xml) {
  const std::vector<Print> prints = TenPrints();
  const auto pixels = [](const Print &p) {
    int64_t width = 0, height = 0;
    for (const Field &f : p.fields) {
      if (f.number == 6) width = std::stoll(f.value);
      if (f.number == 7) height = std::stoll(f.value);
    }
    return width * height;
  };
  const auto largest = std::max_element(prints.begin(), prints.end(),
                                        [&](const Print &a, const Print &b) { return pixels(a) < pixels(b); });
  return largest == prints.end() ? "" : ManyPrints({*largest}, 1, xml);
}

}  // namespace

// A small transaction of one encoding, read or made new, after a large transaction of the other holds what it holds
// in a process that did only the small call, within a few MiB, allocated and resident: after 250,000 records read,
// and in the traditional encoding also a field of them edited (whose re-read keeps the storage of the record
// lists); after a record holding an 8 MiB field whose text, and the record's whole text, were read; and after a
// WSQ print of 1.6 million pixels drawn (the decoder's work planes, 13 MB, serve no picture of the small one).
TEST(MemoryHeld, TheOtherEncodingAfterALargeTransactionHoldsWhatItHoldsAlone) {
  SetCorvaneErrorReportMode(0);
  constexpr int kRecords = 250000;  // a record list and IDC index of 4 MiB
  const std::string traditional = ManyType2Records(kRecords), xml = ManyXmlType2Records(kRecords);
  ASSERT_FALSE(xml.empty());
  constexpr size_t kText = 8 * kMiB;
  const std::string largeField = Transaction({{2, "0", Type2("0", {{30, std::string(kText, 'D')}})}});
  using xmltest::El;
  const std::string largeXmlField = xmltest::Package(
      xmltest::Type1(xmltest::ContentSummary({{2, "0"}})) +
      xmltest::Type2("0", El("int-i:RecordSubject", El("int-i:PersonSexCode", std::string(kText, 'F')))));
  const std::string printTraditional = LargestPrint(false), printXml = LargestPrint(true);
  ASSERT_FALSE(printTraditional.empty()) << "the ten-print sample is missing";
  const std::string smallTraditional = PicturesMade(2, 100, 100, false), smallXml = PicturesMade(2, 100, 100, true);
  ASSERT_FALSE(smallTraditional.empty());
  ASSERT_FALSE(smallXml.empty());
  const auto drawn = [] { return DrawAll(14); };
  const auto fieldEdited = [] { return InsertRecordTxtField(2, 7, 30, "", "DOE") == 7 && LastError() == kOk; };
  const auto nothing = [] { return true; };
  // The field's text and the record's, each handed out.
  const auto textsRead = [](int field) {
    return [field] {
      return ReadSizeOfRecordTxtField(2, 0, field, "") >= static_cast<int32_t>(kText) &&
             std::strlen(ReadRecordTxtField(2, 0, field, "")) >= kText &&
             std::strlen(ReadRecordExportedTxtFields(2, 0)) >= kText;
    };
  };
  const struct {
    const char *what;
    const std::string &bytes;
    bool xml;
    int type, records;
    std::function<bool()> then;
  } large[] = {
      {"250,000 traditional records, a field edited", traditional, false, 2, kRecords, fieldEdited},
      {"250,000 traditional records", traditional, false, 2, kRecords, nothing},
      {"250,000 XML records", xml, true, 2, kRecords, nothing},
      {"a traditional field of 8 MiB, its texts read", largeField, false, 2, 1, textsRead(30)},
      {"an XML field of 8 MiB, its texts read", largeXmlField, true, 2, 1, textsRead(39)},
      {"a traditional WSQ print drawn", printTraditional, false, 14, 1, drawn},
      {"an XML WSQ print drawn", printXml, true, 14, 1, drawn},
  };
  for (const auto &l : large) {
    const int other = l.xml ? 0 : 1;
    const std::string &small = l.xml ? smallTraditional : smallXml;
    const struct {
      const char *what;
      std::function<bool()> call;
    } smaller[] = {
        {"a small read", [&] { return SetAnsiNistItlVersion(2011, other) == 1 && ReadInPlace(small) == 1; }},
        {"a new transaction", [&] { return SetAnsiNistItlVersion(2011, other) == 1 && CreateNewNISTFile() == 1; }},
    };
    for (const auto &s : smaller) {
      SCOPED_TRACE(std::string(l.what) + ", then " + s.what + " of the other encoding");
      SetAnsiNistItlVersion(2011, 0);
      ASSERT_EQ(Read(SmallTransaction()), 1);
      const Held alone = Measured([&] { return s.call() && !HeldBytes().empty(); }, true);
      const Held after = Measured(
          [&] {
            SetAnsiNistItlVersion(2011, l.xml ? 1 : 0);
            return ReadInPlace(l.bytes) == 1 && ReadNumberOfRecords(l.type) == l.records && l.then() && s.call() &&
                   !HeldBytes().empty();
          },
          true);
      ASSERT_TRUE(alone.done);
      ASSERT_TRUE(after.done);
      ExpectHeldAsAlone(after, alone, kFewMiB);
    }
  }
  SetAnsiNistItlVersion(2000, 0);
}

// The ERR XML sample read after 100,000 traditional records, every third a Type-9 record of one minutia, read and a field
// edited or a record deleted, holds what the small read holds in a process that made only that read: allocated
// and resident, within a few MiB, each measured in a process of its own, as hosts load the library. (An edit let go
// each Type-9 record's table pieces while the record objects around them stayed for the next edit; the small read's
// objects, placed in those holes, kept their pages resident: 22 MiB more.)
TEST(MemoryHeld, AnXmlReadAfterType9RecordsEditedHoldsWhatItHoldsAlone) {
  SetCorvaneErrorReportMode(0);
  // The 7 KB ERR sample as the library writes it, so that the held bytes read back as the file.
  ASSERT_EQ(ReadNISTFromFile(TestData("xml/Sample-ERR-INT-ITransaction.xml").c_str()), 1) << "the ERR sample";
  const std::string small = HeldBytes();
  ASSERT_FALSE(small.empty());
  const BytesInFile records(Type9Records(33334, 1, 2), false), smallFile(small, true);
  SetAnsiNistItlVersion(2011, 0);
  ASSERT_EQ(Read(SmallTransaction()), 1);
  const Held alone = InProcessOfItsOwn(smallFile, true, -1, 0, smallFile);
  ASSERT_TRUE(alone.done);
  for (const int series : {kThenRead, kThenRead + 1}) {
    SCOPED_TRACE(series == kThenRead ? "a field edited" : "a record deleted");
    const Held after = InProcessOfItsOwn(records, false, series, 0, smallFile);
    ASSERT_TRUE(after.done);
    ExpectHeldAsAlone(after, alone, kFewMiB);
  }
  SetAnsiNistItlVersion(2000, 0);
}

namespace {

// The most a series of edits may keep above the remainder read fresh, the bound docs/memory-and-threads.md gives:
// resident, twice what a read of the remainder takes (`read`, the resident memory of that read alone, its pictures not
// drawn) and 2 MiB; for a traditional transaction of pictures, whose read takes its bytes and some hundreds of bytes a
// record, twice the remainder's bytes, 512 bytes a record and 2 MiB. Allocated, that and the room of two byte blocks of
// at most 8 MiB or four times the `largest` transaction.
void ExpectWithinSeriesBound(const Held &after, const Held &alone, const Held &read, bool xml, size_t bytes,
                             int records, size_t largest) {
  const auto size = static_cast<int64_t>(bytes), mib = int64_t{kMiB};
  const int64_t resident = (xml ? 2 * read.resident : 2 * size + int64_t{512} * records) + 2 * mib;
  const int64_t room = 2 * std::max(8 * mib, 4 * static_cast<int64_t>(largest));
  EXPECT_LE(after.allocated - alone.allocated, resident + room)
      << (after.allocated - alone.allocated) / mib << " MiB more allocated, remainder " << size / mib << " MiB";
  EXPECT_LE(after.resident - alone.resident, resident)
      << (after.resident - alone.resident) / mib << " MiB more resident, remainder " << size / mib << " MiB";
}

}  // namespace

// Series of edits that end before the library hands back what they let go, in both encodings, each read from a file and
// measured in a process of its own against the remainder read fresh (and drawn as the series left it): the series keeps
// no more than the bound docs/memory-and-threads.md gives. 45 uncompressed Type-13 pictures of 700 x 600 (18.9 MB), 14,
// 25 or 40 of them deleted one by one (in XML the last two remake the document from its bytes), or 20 given 100 x 100
// data with the bytes read after each edit; four Type-14 pictures of 1600 x 1600 drawn, two given 8 x 8 data, one
// deleted and all drawn again; 240 pictures of 300 x 200, 40 deleted one by one; three pictures of 100 x 100 and a
// fourth of 4000 x 4000 (16 MB) put in, then deleted or given 100 x 100 data (what the large picture took counts as let
// go when it goes, in XML too).
TEST(MemoryHeld, ASeriesKeepsNoMoreThanTheStatedBound) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory a while, and shadows every page";
#endif
  SetCorvaneErrorReportMode(0);
  const struct {
    const char *what;
    int type, count, width, height, series, draw, left;
  } series[] = {
      {"45 pictures of 700 x 600, 14 deleted one by one", 13, 45, 700, 600, 2, 0, 31},
      {"45 pictures of 700 x 600, 40 deleted one by one", 13, 45, 700, 600, 3, 0, 5},
      {"45 pictures of 700 x 600, 25 deleted one by one", 13, 45, 700, 600, 7, 0, 20},
      {"four pictures of 1600 x 1600 drawn, two given 8 x 8 data, one deleted", 14, 4, 1600, 1600, 4, 2, 3},
      {"240 pictures of 300 x 200, 40 deleted one by one", 14, 240, 300, 200, 5, 0, 200},
      {"45 pictures of 700 x 600, 20 given 100 x 100 data, saved after each", 13, 45, 700, 600, 6, 0, 45},
      {"a picture of 4000 x 4000 put in beside three of 100 x 100, then deleted", 14, 3, 100, 100, 8, 0, 3},
      {"a picture of 4000 x 4000 put in beside three of 100 x 100, then given 100 x 100 data", 14, 3, 100, 100, 9, 0,
       4},
  };
  for (const bool xml : {false, true}) {
    for (const auto &s : series) {
      SCOPED_TRACE(std::string(xml ? "XML, " : "traditional, ") + s.what);
      const std::string all = PicturesMade(s.count, s.width, s.height, xml, s.type);
      ASSERT_FALSE(all.empty()) << LastError();
      ASSERT_EQ(ReadInPlace(all), 1);
      ASSERT_TRUE(SeriesEdits(s.series, s.draw));
      ASSERT_EQ(ReadNumberOfRecords(s.type), s.left);
      const std::string remainder = HeldBytes();
      const BytesInFile allFile(all, xml), remainderFile(remainder, xml);
      SetAnsiNistItlVersion(2011, 0);
      ASSERT_EQ(Read(SmallTransaction()), 1);
      const Held alone = InProcessOfItsOwn(remainderFile, xml, -1, s.draw, remainderFile);
      const Held read = s.draw ? InProcessOfItsOwn(remainderFile, xml, -1, 0, remainderFile) : alone;
      const Held after = InProcessOfItsOwn(allFile, xml, s.series, s.draw, remainderFile);
      ASSERT_TRUE(alone.done);
      ASSERT_TRUE(after.done);
      ASSERT_TRUE(read.done);
      ExpectWithinSeriesBound(after, alone, read, xml, remainder.size(), s.left + 1, all.size());
    }
  }
  SetAnsiNistItlVersion(2000, 0);
}

namespace {

// A traditional transaction of `count` Type-2 records, each holding `fields` one-character fields besides its IDC.
std::string RecordsOfFields(int count, int fields) {
  std::vector<Field> extra;
  for (int f = 0; f < fields; ++f) extra.push_back({100 + f, "A"});
  std::vector<Record> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) records.push_back({2, std::to_string(i), Type2(std::to_string(i), extra)});
  return Transaction(records);
}

// A traditional transaction of one Type-9 record listing `count` minutiae, each of them empty (one separator).
// A Type-9 record in the standard format listing `count` minutiae: each empty (a separator alone), or each with
// its index, position and direction, quality, type and two ridge counts.
std::string Minutiae(int count, bool empty) {
  std::string minutiae;
  for (int i = 0; i < count; ++i) {
    if (i) minutiae += static_cast<char>(RS);
    if (!empty) minutiae += std::to_string(i + 1) + "\x1f" + "12345678901" + "\x1f" + "50" + "\x1f" + "A" + "\x1f" + "2,53";
  }
  return Transaction(
      {{9, "1", TaggedRecord(9, {{2, "1"}, {3, "0"}, {4, "S"}, {10, std::to_string(count)}, {11, "0"}, {12, minutiae}})}});
}


// A traditional transaction of `count` Type-9 records as Type9 makes them, of `minutiae` minutiae, each holding
// the fields `extra` of the feature-set blocks after its own (9.012 left out without `listed`), and a Type-2
// record of its IDC alone after every `type2Every`-th (none for 0).
std::string FeatureSetRecords(int count, int minutiae, bool listed, const std::vector<Field> &extra,
                              int type2Every = 0) {
  std::vector<Record> records;
  for (int i = 0; i < count; ++i) {
    const std::string idc = std::to_string(records.size());
    std::string minutiaeText;
    for (int k = 0; k < minutiae; ++k) {
      if (k) minutiaeText += static_cast<char>(RS);
      minutiaeText += std::to_string(k + 1) + "\x1f" + "12345678901" + "\x1f" + "50" + "\x1f" + "A" + "\x1f" + "2,53";
    }
    std::vector<Field> fields = {{2, idc}, {3, "0"}, {4, "S"}, {10, std::to_string(minutiae)}, {11, "0"}};
    if (listed) fields.push_back({12, minutiaeText});
    fields.insert(fields.end(), extra.begin(), extra.end());
    records.push_back({9, idc, TaggedRecord(9, fields)});
    if (type2Every > 0 && (i + 1) % type2Every == 0) {
      const std::string type2 = std::to_string(records.size());
      records.push_back({2, type2, Type2(type2)});
    }
  }
  return Transaction(records);
}

}  // namespace

// What a read of a traditional transaction costs, as the rise of the resident peak, is within what
// docs/memory-and-threads.md states: its size, 320 bytes a record, 20 bytes a field, for the minutiae of a Type-9
// record the bytes that list them again and 12 bytes a minutia, and 2 MiB; an edit of it (a Type-1 field) rises to no
// more than twice that and its size again. 100,000 records of an IDC alone (2.9 MB), 10,000 records of 50 one-character
// fields, and Type-9 records of 1,000,000 empty minutiae (1 MB, a string object a cell took 215 MiB) and of 50,000
// minutiae (1.4 MB); 10,000 and 100,000 Type-9 records of one minutia each and 50,000 of 20 (their tables took five
// allocations a record, some 480 bytes: 1.39 times the bound at 100,000); Type-9 records holding fields of the
// feature-set blocks (9.013 on), whose format row shows the block's label (a copy of the format and the label's own
// text took some 190 bytes a record: 100,000 with an empty 9.012 and 9.020, 9.021 and 9.126 70.0 MiB against 60.3).
TEST(MemoryHeld, ATraditionalReadCostsWhatTheMemoryPageStates) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer's allocator pads and keeps every block";
#endif
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  ASSERT_EQ(Read(SmallTransaction()), 1);
  // The records and fields counted are the Type-1 record's (its 2 to 3) and each record's own, its length field
  // and IDC among them.
  const struct {
    const char *what;
    std::string bytes;
    int64_t records, fields, minutiae;
  } shapes[] = {
      {"100,000 records of an IDC alone", RecordsOfFields(100000, 0), 100001, 3 + 100000 * 2, 0},
      {"10,000 records of 50 fields", RecordsOfFields(10000, 50), 10001, 3 + 10000 * 52, 0},
      {"a Type-9 record of 1,000,000 empty minutiae", Minutiae(1000000, true), 2, 3 + 7, 1000000},
      {"a Type-9 record of 50,000 minutiae", Minutiae(50000, false), 2, 3 + 7, 50000},
      {"10,000 Type-9 records of one minutia", Type9Records(10000, 1), 10001, 3 + 10000 * 7, 10000},
      {"100,000 Type-9 records of one minutia", Type9Records(100000, 1), 100001, 3 + 100000 * 7, 100000},
      {"50,000 Type-9 records of 20 minutiae", Type9Records(50000, 20), 50001, 3 + 50000 * 7, 1000000},
      {"100,000 Type-9 records of an empty 9.012 with 9.020, 9.021 and 9.126",
       FeatureSetRecords(100000, 0, true, {{20, "1"}, {21, "2"}, {126, "3"}}), 100001, 3 + 100000 * 10, 0},
      {"100,000 Type-9 records without 9.012 with 9.020, 9.021 and 9.126",
       FeatureSetRecords(100000, 0, false, {{20, "1"}, {21, "2"}, {126, "3"}}), 100001, 3 + 100000 * 9, 0},
      {"100,000 Type-9 records of one minutia with 9.013 and 9.014",
       FeatureSetRecords(100000, 1, true, {{13, "1"}, {14, "2"}}), 100001, 3 + 100000 * 9, 100000},
      {"100,000 Type-9 records of an empty 9.012 with 9.176, 9.300 and 9.400",
       FeatureSetRecords(100000, 0, true, {{176, "1"}, {300, "2"}, {400, "3"}}), 100001, 3 + 100000 * 10, 0},
      {"40,000 Type-9 records of 3 minutiae with 9.013 and 9.014, a Type-2 record after every second",
       FeatureSetRecords(40000, 3, true, {{13, "1"}, {14, "2"}}, 2), 60001, 3 + 40000 * 9 + 20000 * 2, 120000},
  };
  for (const auto &shape : shapes) {
    SCOPED_TRACE(shape.what);
    const std::string &bytes = shape.bytes;
    const auto size = static_cast<int64_t>(bytes.size());
    const int64_t listed = shape.minutiae ? size : 0;  // the bytes listing the minutiae, at most the transaction
    const int64_t read =
        size + 320 * shape.records + 20 * shape.fields + listed + 12 * shape.minutiae + int64_t{2 << 20};
    const Held readOnly = Measured([&] { return ReadInPlace(bytes) == 1 && LastError() == kOk; }, true);
    const Held edited = Measured(
        [&] { return ReadInPlace(bytes) == 1 && InsertRecordTxtField(1, 0, 5, "", "20250101") == 1; }, true);
    ASSERT_TRUE(readOnly.done);
    ASSERT_TRUE(edited.done);
    ASSERT_GE(readOnly.peak, 0) << "the kernel keeps no resident peak";
    EXPECT_LE(readOnly.peak, read) << readOnly.peak / int64_t{kMiB} << " MiB at the read's peak";
    EXPECT_LE(edited.peak, 2 * read + size) << edited.peak / int64_t{kMiB} << " MiB at the edit's peak";
  }
}

namespace {

constexpr const char *kFirstReadCase = "CORVANE_TEST_FIRST_READ_CASE";

// The rise of the resident peak over a fresh process's first calls (this test program started again, running
// the case the environment names): the report mode and the encoding set, then the file `path` read.
Held FirstReadInProcessOfItsOwn(const std::string &path, bool xml) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const std::string caseText = path + "|" + std::to_string(xml) + "|" + std::to_string(fds[1]);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    setenv(kFirstReadCase, caseText.c_str(), 1);
    execl("/proc/self/exe", "test_engine", "--gtest_filter=MemoryHeldFirstReadCase.Run", static_cast<char *>(nullptr));
    _exit(127);
  }
  return Received(fds, child);
}

}  // namespace

// The case a first-read test starts in a process of its own (nothing without it): no call into the library comes
// before the ones measured.
TEST(MemoryHeldFirstReadCase, Run) {
  const char *caseText = getenv(kFirstReadCase);
  if (!caseText) return;
  char path[256] = {};
  int xml = 0, fd = -1;
  ASSERT_EQ(sscanf(caseText, "%255[^|]|%d|%d", path, &xml, &fd), 3);
  Held held;
  const auto resident = StatusKiB("VmRSS") * 1024;
  const bool peakKnown = ResetPeak();
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2011, xml);
  held.done = ReadNISTFromFile(path) == 1 && LastError() == kOk;
  if (peakKnown) held.peak = StatusKiB("VmHWM") * 1024 - resident;
  ASSERT_EQ(write(fd, &held, sizeof held), static_cast<ssize_t>(sizeof held));
}

// A process's first read costs no more than docs/memory-and-threads.md states for a read, the library's start counted
// in its 2 MiB (a 276-byte sample read first rose 2.5 MiB here, 2.8 in a C host: the Type-2 dictionary made at the
// first call took 1.7 MiB); its first XML document no more than 3 MiB above what the same read costs later. Each read
// first in a process of its own, against the page's figures: the traditional sample of text fields alone and
// transactions built here, by their size, records and fields (each field ends with a GS or an FS); the XML samples by
// what the same read costs in a process that has read them before.
TEST(MemoryHeld, AProcesssFirstReadCostsWhatTheMemoryPageStates) {
#if defined(CORVANE_TEST_ASAN)
  GTEST_SKIP() << "the sanitizer's allocator pads and keeps every block";
#endif
  constexpr int64_t kXmlStart = int64_t{3} << 20;
  SetCorvaneErrorReportMode(0);
  SetAnsiNistItlVersion(2000, 0);
  ASSERT_EQ(Read(SmallTransaction()), 1);
  ASSERT_TRUE(HaveTestData("traditional/type-1.an2"));
  const struct {
    const char *what;
    std::string bytes;
    int64_t minutiae;
  } traditional[] = {
      {"the 276-byte Type-1 sample", std::string(), 0},
      {"a Type-2 record", SmallTransaction(), 0},
      {"1,000 Type-2 records of 5 one-character fields", RecordsOfFields(1000, 5), 0},
      {"1,000 Type-9 records of 3 minutiae with 9.013 and 9.014, a Type-2 record after every second",
       FeatureSetRecords(1000, 3, true, {{13, "1"}, {14, "2"}}, 2), 3000},
  };
  for (const auto &t : traditional) {
    SCOPED_TRACE(t.what);
    std::string bytes = t.bytes;
    if (bytes.empty()) {
      const std::vector<uint8_t> sample = ReadFile(TestData("traditional/type-1.an2"));
      bytes.assign(sample.begin(), sample.end());
    }
    ASSERT_FALSE(bytes.empty());
    const BytesInFile file(bytes, false);
    const auto size = static_cast<int64_t>(bytes.size());
    const auto records = static_cast<int64_t>(std::count(bytes.begin(), bytes.end(), FS));
    const auto fields = records + static_cast<int64_t>(std::count(bytes.begin(), bytes.end(), GS));
    const int64_t listed = t.minutiae ? size : 0;
    const int64_t read = size + 320 * records + 20 * fields + listed + 12 * t.minutiae + int64_t{2 << 20};
    const Held first = FirstReadInProcessOfItsOwn(file.path, false);
    ASSERT_TRUE(first.done);
    ASSERT_GE(first.peak, 0) << "the kernel keeps no resident peak";
    EXPECT_LE(first.peak, read) << first.peak / double(kMiB) << " MiB at the first read's peak against "
                                << read / double(kMiB);
  }
  for (const char *sample : {"xml/Sample-ERR-INT-ITransaction.xml", "xml/Sample-MPS-INT-ITransaction.xml"}) {
    SCOPED_TRACE(sample);
    ASSERT_TRUE(HaveTestData(sample));
    const std::string path = TestData(sample);
    SetAnsiNistItlVersion(2011, 1);
    ASSERT_EQ(ReadNISTFromFile(path.c_str()), 1);
    const Held later = Measured([&] { return ReadNISTFromFile(path.c_str()) == 1 && LastError() == kOk; }, true);
    SetAnsiNistItlVersion(2000, 0);
    const Held first = FirstReadInProcessOfItsOwn(path, true);
    ASSERT_TRUE(later.done);
    ASSERT_TRUE(first.done);
    EXPECT_LE(first.peak, later.peak + kXmlStart)
        << first.peak / double(kMiB) << " MiB at the first read's peak, " << later.peak / double(kMiB) << " later";
  }
  ASSERT_EQ(Read(SmallTransaction()), 1);
}

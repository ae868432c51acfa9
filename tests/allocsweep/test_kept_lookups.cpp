// What the library keeps from call to call, made by a call that fails for want of memory: the next calls answer as
// in a fresh process.
//
// The binary-field lookup's first call in a process, failing at each of its allocations in turn (once, and
// lasting): the retry and a call for another record of the type answer as in a fresh process - the bytes put into
// the transaction, their size and "OK. No error" - in both encodings and for the types that hold image data or
// reach it (Type 9 answers the image record of its IDC). Each case is a process of its own started with exec,
// since the lookup allocates only where the process has not read a binary field before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "allocsweep/kept_lookups.h"
#include "common/capi_helpers.h"
#include "common/nist_builder.h"
#include "common/run_command.h"
#include "common/tool_files.h"
#include "corvane.h"

#if !defined(CORVANE_SWEEP_NO_INJECTOR)
#include "failalloc.h"
#endif

namespace lookup {
namespace {

using Bytes = std::vector<uint8_t>;

// The data of record `which` (0 or 1) of a type: a small grey picture of its own.
constexpr int kWidth = 8, kHeight = 4;
Bytes DataOf(int type, int which) {
  Bytes d;
  for (int i = 0; i < kWidth * kHeight; ++i) d.push_back(static_cast<uint8_t>(17 * type + 59 * which + 3 * i));
  return d;
}

// The types whose records hold image data, and Type 9, whose records reach that of a Type-4 record by their IDC.
constexpr int kTypes[] = {4, 9, 10, 13, 14, 99};

// Writes DIR/held.an2 and DIR/held.xml, made with the library's editors: two records of each image type, and two
// Type-9 records sharing the Type-4 records' IDCs; DIR/idcs_an2 and DIR/idcs_xml give each type's two IDCs, a
// line "type idc0 idc1" each. "" on success, else what went wrong.
std::string MakeInputs(const std::string &dir) {
  SetCorvaneErrorReportMode(0);
  for (const int xml : {0, 1}) {
    SetAnsiNistItlVersion(2011, xml);
    if (CreateNewNISTFile() != 1) return "new transaction: " + nisttest::LastError();
    std::string idcs;
    int32_t type4[2] = {-1, -1};
    for (const int type : kTypes) {
      int32_t idc[2];
      for (int which = 0; which < 2; ++which) {
        const Bytes d = DataOf(type, which);
        if (type == 9) {
          // A minutiae record of the Type-4 record's IDC (made with that IDC, or given it).
          idc[which] = InsertRecordTxtField(9, type4[which], 3, nullptr, "0");
          if (idc[which] != type4[which]) {
            if (idc[which] <= 0) idc[which] = InsertRecordTxtField(9, -1, 3, nullptr, "0");
            if (idc[which] <= 0 ||
                InsertRecordTxtField(9, idc[which], 2, nullptr, std::to_string(type4[which]).c_str()) < 0)
              return "Type-9 record: " + nisttest::LastError();
            idc[which] = type4[which];
          }
        } else {
          const bool fixed = type == 4;
          idc[which] = InsertRecordBinaryFieldFromMemory(type, -1, d.data(), static_cast<int32_t>(d.size()),
                                                         fixed ? nullptr : "NONE", fixed ? 0 : -1, kWidth, kHeight);
        }
        if (idc[which] < 0 || nisttest::LastError() != nisttest::kOk)
          return "Type-" + std::to_string(type) + (xml ? " (XML)" : "") + ": " + std::to_string(idc[which]) + " " +
                 nisttest::LastError();
        if (type == 4) type4[which] = idc[which];
      }
      if (idc[0] == idc[1]) return "Type-" + std::to_string(type) + ": one IDC for both records";
      idcs += std::to_string(type) + " " + std::to_string(idc[0]) + " " + std::to_string(idc[1]) + "\n";
    }
    const uint8_t *held = ReadNISTByteArray();
    if (!held) return "no bytes held";
    const std::string bytes(reinterpret_cast<const char *>(held), static_cast<size_t>(ReadSizeOfNISTByteArray()));
    std::FILE *f = std::fopen((dir + (xml ? "/held.xml" : "/held.an2")).c_str(), "wb");
    std::FILE *g = std::fopen((dir + (xml ? "/idcs_xml" : "/idcs_an2")).c_str(), "w");
    if (!f || !g) return "cannot write in " + dir;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fputs(idcs.c_str(), g);
    std::fclose(f);
    std::fclose(g);
  }
  return "";
}

// One record's answers: the bytes (compared with what was put in), the size and the last error.
[[maybe_unused]] std::string Answer(int type, int32_t idc, int which) {
  const uint8_t *p = ReadRecordBinaryField(type, idc);
  const std::string message = nisttest::LastError();
  const int32_t size = ReadSizeOfRecordBinaryField(type, idc);
  const std::string sizeMessage = nisttest::LastError();
  const Bytes want = DataOf(type == 9 ? 4 : type, which);
  std::string out = "Type-" + std::to_string(type) + " IDC " + std::to_string(idc) + ":";
  if (!p) out += " nil";
  else if (size != static_cast<int32_t>(want.size()) || !std::equal(want.begin(), want.end(), p)) out += " other bytes";
  out += " size " + std::to_string(size) + " \"" + message + "\" \"" + sizeMessage + "\"";
  return out;
}

// The answers a fresh process gives for the record and the other one of the type: its bytes, size and no error.
[[maybe_unused]] std::string Fresh(int type, int32_t idc) {
  return "Type-" + std::to_string(type) + " IDC " + std::to_string(idc) + ": size " +
         std::to_string(kWidth * kHeight) + " \"" + nisttest::kOk + "\" \"" + nisttest::kOk + "\"";
}

// A case: reads FILE, makes the first lookup of the type's first record with the k-th allocation failing (k 0:
// none), then asks for that record, the type's other record and the first again, printing "COUNT n FAILED f",
// "FIRST <answer>" and each "AFTER <answer>"; status 1 when an answer after it is not a fresh process's.
int RunCase(const std::string &file, int type, int32_t idc0, int32_t idc1, int64_t k, int lasting) {
#if defined(CORVANE_SWEEP_NO_INJECTOR)
  (void)file, (void)type, (void)idc0, (void)idc1, (void)k, (void)lasting;
  return 2;
#else
  alarm(60);
  SetCorvaneErrorReportMode(0);
  if (ReadNISTFromFile(file.c_str()) != 1) {
    std::printf("read: %s\n", nisttest::LastError().c_str());
    return 2;
  }
  failalloc_arm(k > 0 ? k : INT64_MAX, lasting);
  const uint8_t *first = ReadRecordBinaryField(type, idc0);
  const int64_t failed = failalloc_failed();
  failalloc_disarm();
  const std::string firstMessage = nisttest::LastError();
  std::printf("COUNT %lld FAILED %lld\nFIRST %s \"%s\"\n", static_cast<long long>(failalloc_count()),
              static_cast<long long>(failed), first ? "bytes" : "nil", firstMessage.c_str());
  int status = 0;
  // The first call answers the record or its failure.
  if (!first && firstMessage != "Error: internal failure: std::bad_alloc") status = 1;
  const struct {
    int32_t idc;
    int which;
  } asked[] = {{idc0, 0}, {idc1, 1}, {idc0, 0}};
  for (const auto &a : asked) {
    const std::string got = Answer(type, a.idc, a.which), want = Fresh(type, a.idc);
    std::printf("AFTER %s\n", got.c_str());
    if (got != want) {
      std::printf("X want %s\n", want.c_str());
      status = 1;
    }
  }
  return status;
#endif
}

[[maybe_unused]] std::string Self() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

using testcmd::Outcome;

[[maybe_unused]] Outcome Run(const std::string &args) { return testcmd::Run(Self() + " " + args); }

}  // namespace

int Main(int argc, char **argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc == 3 && what == "--lookup-inputs") {
    const std::string problem = MakeInputs(argv[2]);
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    return problem.empty() ? 0 : 1;
  }
  if (argc == 8 && what == "--lookup-case")
    return RunCase(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoll(argv[6]),
                   std::atoi(argv[7]));
  return -1;
}

}  // namespace lookup

TEST(AllocSweep, FirstBinaryFieldLookupThatFailsLeavesNoLookup) {
#if defined(CORVANE_SWEEP_NO_INJECTOR)
  GTEST_SKIP() << "the failing allocator cannot serve beside the sanitizers' allocator";
#else
  oracle::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.file("");
  path.pop_back();
  const lookup::Outcome inputs = lookup::Run("--lookup-inputs " + path);
  ASSERT_EQ(inputs.status, 0) << inputs.output;
  int swept = 0;
  for (const char *encoding : {"an2", "xml"}) {
    std::FILE *f = std::fopen((path + "/idcs_" + encoding).c_str(), "r");
    ASSERT_TRUE(f);
    int type = 0, idc0 = 0, idc1 = 0;
    while (std::fscanf(f, "%d %d %d", &type, &idc0, &idc1) == 3) {
      const std::string held = path + "/held." + encoding;
      const std::string head = "--lookup-case " + held + " " + std::to_string(type) + " " + std::to_string(idc0) + " " +
                               std::to_string(idc1) + " ";
      SCOPED_TRACE(std::string(encoding) + " Type-" + std::to_string(type));
      const lookup::Outcome clean = lookup::Run(head + "0 0");
      ASSERT_EQ(clean.status, 0) << clean.output;
      long long count = -1, failed = -1;
      ASSERT_EQ(std::sscanf(clean.output.c_str(), "COUNT %lld FAILED %lld", &count, &failed), 2) << clean.output;
      for (long long k = 1; k <= count; ++k)
        for (const int lasting : {0, 1}) {
          const lookup::Outcome o = lookup::Run(head + std::to_string(k) + " " + std::to_string(lasting));
          EXPECT_EQ(o.status, 0) << "k=" << k << " lasting=" << lasting << "\n" << o.output;
          ++swept;
        }
    }
    std::fclose(f);
  }
  // The first lookup allocates somewhere, or nothing here was swept.
  EXPECT_GT(swept, 0);
#endif
}

// The Type-2 template names the fields of a new traditional Type-2 record: that of the traditional encoding, whose
// row 1 is "LEN", whatever transaction was read or failed to be read before. "RCC", the XML encoding's name of
// row 1, names no field there. An XML read that fails for want of memory, at each of its allocations in turn, and
// a new traditional transaction made after an XML read leave it so.
TEST(AllocSweep, TheType2TemplateIsTheHeldEncodingsAfterAnXmlRead) {
#if defined(CORVANE_SWEEP_NO_INJECTOR)
  GTEST_SKIP() << "the failing allocator cannot serve beside the sanitizers' allocator";
#else
  const std::string xml = nisttest::TestData("xml/Sample-ERR-INT-ITransaction.xml");
  ASSERT_TRUE(nisttest::HaveTestData("xml/Sample-ERR-INT-ITransaction.xml"));
  const std::string traditional = nisttest::Transaction({{2, "0", nisttest::Type2("0", {{18, "DOE"}})}});
  const std::string notFound = "Error: Type-2 record with name RCC was not found in NIST file.\nUnable to Insert Type2 Record";
  const auto newRecordByName = [] {
    return InsertRecordTxtField(2, -1, -1, "RCC", "X") <= 0 ? nisttest::LastError() : "taken";
  };
  SetCorvaneErrorReportMode(0);
  ASSERT_EQ(nisttest::Read(traditional), 1);
  EXPECT_EQ(newRecordByName(), notFound) << "fresh";

  // A new traditional transaction after an XML one.
  ASSERT_EQ(ReadNISTFromFile(xml.c_str()), 1);
  SetAnsiNistItlVersion(2011, 0);
  ASSERT_EQ(CreateNewNISTFile(), 1);
  EXPECT_EQ(newRecordByName(), notFound) << "new transaction after an XML read";

  // XML reads that fail over the traditional transaction.
  int failures = 0;
  for (int64_t k = 1;; ++k) {
    ASSERT_EQ(nisttest::Read(traditional), 1);
    failalloc_arm(k, 0);
    const int32_t read = ReadNISTFromFile(xml.c_str());
    const bool failed = failalloc_failed() > 0;
    failalloc_disarm();
    if (!failed) {
      EXPECT_EQ(read, 1);
      break;
    }
    if (read == 1) continue;  // the failure was overcome
    ++failures;
    EXPECT_EQ(newRecordByName(), notFound) << "after an XML read failing at allocation " << k;
    ASSERT_LT(k, 100000);
  }
  EXPECT_GT(failures, 0);
#endif
}

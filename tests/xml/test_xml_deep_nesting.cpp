// Documents whose elements nest deeply, anywhere in the transaction, are read, and no call after the read (an
// edit of every kind, the bytes, a write, a render) ends the process, on the main thread or on a thread of 256
// KiB. Each run goes in a child process, so that a crash fails the test instead of ending the runner.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "corvane.h"
#include "xml/xml_builder.h"

namespace {

using xmltest::El;

// `levels` elements each in the one before, a text in the last.
std::string Nest(int levels) {
  std::string s;
  s.reserve(static_cast<size_t>(levels) * 7 + 1);
  for (int i = 0; i < levels; ++i) s += "<d>";
  s += "1";
  for (int i = 0; i < levels; ++i) s += "</d>";
  return s;
}

enum class Place { Record, SummaryEntry, RecordCount, ImageElement, Type1Record };

struct PlaceCase {
  Place place;
  const char *id;
  const char *name;
};

const PlaceCase kPlaces[] = {
    {Place::Record, "Type2Record", "a Type-2 record"},
    {Place::SummaryEntry, "SummaryEntry", "a summary entry"},
    {Place::RecordCount, "SummaryRecordCount", "the summary's record count"},
    {Place::ImageElement, "ImageElement", "an image element"},
    {Place::Type1Record, "Type1Record", "the Type-1 record"},
};

// A Type-2 record (IDC 1), a face image of 2 x 2 (IDC 2), the summary listing both, with `nest` at `place`.
std::string Document(Place place, const std::string &nest) {
  const auto at = [&](Place p) { return place == p ? nest : std::string(); };
  const std::string entries =
      El("biom:ContentRecordSummary", {xmltest::Idc("1"), xmltest::Rcc("2"), at(Place::SummaryEntry)}) +
      El("biom:ContentRecordSummary", {xmltest::Idc("2"), xmltest::Rcc("10")});
  const std::string summary = El("biom:TransactionContentSummary",
                                 {El("biom:ContentFirstRecordCategoryCode", "1"),
                                  El("biom:ContentRecordQuantity", place == Place::RecordCount ? nest : "2"), entries});
  const std::string type1 =
      El("itl:PackageInformationRecord", {xmltest::Rcc("1"), El("biom:Transaction", summary), at(Place::Type1Record)});
  const std::string type2 = xmltest::Record("itl:PackageDescriptiveTextRecord", 2, "1", at(Place::Record));
  const std::string face = xmltest::Record(
      "itl:PackageFacialAndSMTImageRecord", 10, "2",
      El("biom:FaceImage", {El("nc:BinaryBase64Object", xmltest::Base64({10, 80, 160, 240})),
                            El("biom:ImageCompressionAlgorithmText", "NONE"),
                            El("biom:ImageHorizontalLineLengthPixelQuantity", "2"),
                            El("biom:ImageVerticalLineLengthPixelQuantity", "2"), at(Place::ImageElement)}));
  return xmltest::Package(type1 + type2 + face);
}

std::string Answer(const std::string &step, long long answer) {
  return step + " " + std::to_string(answer) + " \"" + ReadCorvaneLastErrorMessage() + "\"\n";
}

// Every kind of edit, the bytes, a write and a render of the held transaction, in turn: each answer and last
// error, and the bytes at the end.
std::string EveryCall() {
  const uint8_t pixels[4] = {1, 2, 3, 4};
  std::string t;
  t += Answer("text edit", InsertRecordTxtField(10, 2, 6, "", "2"));
  t += Answer("new record", InsertRecordTxtField(2, -1, 4, "", "x"));
  t += Answer("new image data", InsertRecordBinaryFieldFromMemory(10, 2, pixels, 4, "NONE", 0, 2, 2));
  t += Answer("new image record", InsertRecordBinaryFieldFromMemory(14, -1, pixels, 4, "NONE", 0, 2, 2));
  int32_t w = 0, h = 0;
  uint8_t *planes = nullptr;
  t += Answer("render", CreateImageFromRecordBinaryField(10, 2, &w, &h, &planes));
  t += Answer("bitmap", CreateHBITMAPfromRecordBinaryField(14, 0) != nullptr);
  t += Answer("delete Type-2", DeleteRecord(2, 1));
  t += Answer("delete Type-10", DeleteRecord(10, 2));
  char path[] = "/tmp/corvane_deep_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  t += Answer("write", WriteNISTToFile(path));
  std::remove(path);
  t += Answer("bytes", ReadSizeOfNISTByteArray());
  t += Answer("new transaction", CreateNewNISTFile());
  return t;
}

int32_t Read(const std::string &xml) { return xmltest::ReadXml(xml); }

// The cases of one place in turn; what went wrong, or "".
std::string RunCases(const PlaceCase &c) {
  SetCorvaneErrorReportMode(0);
  std::string problems;
  for (const int levels : {10'000, 200'000, 1'000'000}) {
    const int32_t read = Read(Document(c.place, Nest(levels)));
    if (read != 1)
      problems += std::string(c.name) + ", " + std::to_string(levels) + " levels: read " + std::to_string(read) +
                  " \"" + ReadCorvaneLastErrorMessage() + "\"\n";
    // The record holding the nest, or listed by the entry that does, goes with it; the document is written.
    const std::string answers = EveryCall();
    for (const char *answer : {"delete Type-2 1 ", "delete Type-10 1 ", "write 1 "})
      if (answers.find(answer) == std::string::npos)
        problems += std::string(c.name) + ", " + std::to_string(levels) + " levels:\n" + answers;
  }
  return problems;
}

struct OnThread {
  const PlaceCase *place;
  std::string problems;
  static void *Run(void *self) {
    auto *run = static_cast<OnThread *>(self);
    run->problems = RunCases(*run->place);
    return nullptr;
  }
};

// Runs the cases of `place` in a child process, on its main thread or on a thread of `stack` bytes (0: the main
// thread): its exit status is 0 when every case held.
void RunInChild(const PlaceCase &place, size_t stack) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    OnThread run{&place, ""};
    if (stack == 0) {
      OnThread::Run(&run);
    } else {
      pthread_attr_t attr;
      pthread_t thread;
      if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, stack) != 0 ||
          pthread_create(&thread, &attr, OnThread::Run, &run) != 0 || pthread_join(thread, nullptr) != 0)
        _exit(3);
    }
    std::fputs(run.problems.c_str(), stderr);
    std::fflush(stderr);
    _exit(run.problems.empty() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "see the child's lines above";
}

class XmlDeepNesting : public testing::TestWithParam<std::tuple<PlaceCase, size_t>> {};

TEST_P(XmlDeepNesting, ReadAndEveryCallAfterAnswers) {
  RunInChild(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(PlacesAndStacks, XmlDeepNesting,
                         testing::Combine(testing::ValuesIn(kPlaces), testing::Values(size_t{0}, size_t{256} << 10)),
                         [](const testing::TestParamInfo<XmlDeepNesting::ParamType> &info) {
                           return std::get<0>(info.param).id +
                                  std::string(std::get<1>(info.param) == 0 ? "OnTheMainThread" : "OnAThreadOf256KiB");
                         });

}  // namespace

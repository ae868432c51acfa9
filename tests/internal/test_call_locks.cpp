// Calls that draw no WSQ picture take no WSQ lock: a read, an edit, a new transaction and a deletion of a
// transaction without pictures, in both encodings, end while another thread holds the WSQ state (as a thread left
// in the parent holds it in a child forked during a call, or a codec call on another thread does).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane.h"
#include "wsq.h"
#include "wsq_internal.h"

namespace {

std::vector<uint8_t> FileBytes(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the WSQ state on a thread of its own until released.
class WsqHolder {
 public:
  WsqHolder()
      : thread_([this] {
          WSQ_CONTEXT *ctx = wsq_context_take();
          std::unique_lock<std::mutex> lock(mutex_);
          held_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return released_; });
          wsq_context_give(&ctx);
        }) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  ~WsqHolder() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
  std::thread thread_;
};

TEST(CallLocks, CallsThatDrawNoWsqPictureEndWhileAnotherThreadHoldsTheWsqState) {
  const std::vector<uint8_t> traditional = FileBytes(CORVANE_TESTDATA_DIR "/traditional/type-1.an2");
  const std::vector<uint8_t> xml = FileBytes(CORVANE_TESTDATA_DIR "/xml/Sample-ERR-INT-ITransaction.xml");
  ASSERT_EQ(traditional.size(), 276u);
  ASSERT_FALSE(xml.empty());
  SetCorvaneErrorReportMode(0);
  wsq_release_buffers();  // nothing kept from an earlier test
  auto calls = [&] {
    std::string failures;
    for (const std::vector<uint8_t> *bytes : {&traditional, &xml}) {
      if (ReadNISTFromMemory(bytes->data(), static_cast<int32_t>(bytes->size())) != 1) failures += " read";
      if (InsertRecordTxtField(1, 0, 9, nullptr, "TCN0001") < 0) failures += " edit";
    }
    for (const int32_t mode : {0, 1}) {
      SetAnsiNistItlVersion(2011, mode);
      if (CreateNewNISTFile() != 1) failures += " new";
    }
    SetAnsiNistItlVersion(2011, 0);
    if (CreateNewNISTFile() != 1 || DeleteRecord(2, InsertRecordTxtField(2, -1, 3, nullptr, "x")) != 1)
      failures += " delete";
    if (ReadNISTFromMemory(xml.data(), static_cast<int32_t>(xml.size())) != 1 || DeleteRecord(2, 0) != 1)
      failures += " XML delete";
    SetAnsiNistItlVersion(2011, 0);
    return failures;
  };
  std::future<std::string> done;
  {
    const WsqHolder holder;
    done = std::async(std::launch::async, calls);
    const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the calls wait for the WSQ state's holder";
  }
  EXPECT_EQ(done.get(), "");
}

}  // namespace

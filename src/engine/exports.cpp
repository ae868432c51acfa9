// The exported C interface: each export forwards to its operation inside one exception barrier, and the library's
// end. What is made and freed when: docs/life.md.
#include "corvane.h"

#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cxxabi.h>
#include <exception>

#include "codec_report.h"
#include "corvane_codecs.h"
#include "engine.h"
#include "lasting.h"
#include "platform.h"
#include "field_readers.h"
#include "record_export.h"
#include "render.h"
#include "settings.h"
#include "writers.h"

namespace corvane {
namespace {

// Loaded through dlopen, the library's dependencies (libjpeg's block among them, and the C++ runtime's, which holds
// the state the first exception needs, where the host has no C++ runtime of its own) have their thread-local
// blocks allocated at a thread's first use of them, and the system's loader ends the process when that allocation
// fails: the thread that loads the library has the blocks of the library's own dependencies made at load (the
// host's other libraries keep theirs for their own first use).
// (The count is kept where the compiler cannot drop the call that reads it.)
[[maybe_unused]] volatile int gExceptionsAtLoad =
    (codec_make_thread_state(), MakeThreadLocalBlocks(), std::uncaught_exceptions());

// The calls running, and the library's end (docs/life.md). One word holds both, so that a call that starts and the
// end that frees the state always see each other: either the call sees the end and touches nothing, or the end
// sees the call and frees nothing (the process is ending under it).
constexpr uint32_t kEnded = 0x80000000u;
std::atomic<uint32_t> gCallsAndEnd{0};

// A call that finds another counted touches none of the state, which is not whole. Calls come one at a time, so
// that is a call on another thread, or, in a process forked while a thread was inside a call, one that will never
// end here; or a thread cancelled where its cancellation was not held off, whose call stays counted.
constexpr char kForkedMessage[] =
    "Error: this process was forked while another thread was inside a call; the library's state is not whole "
    "here, so no call is answered in this process.";
constexpr char kBusyMessage[] = "Error: another thread is inside a call; calls come one at a time, and this one did "
                                "nothing.";
constexpr char kCancelledMessage[] =
    "Error: a thread was cancelled inside a call; the library's state is not whole, so no call is answered in "
    "this process.";
std::atomic<const char *> gCancelledInCall{nullptr};
const pid_t gLoadProcess = getpid();

// A cancellation pending on the calling thread acts, once a call that held it off has finished; else the call
// answers `result`.
template <class R>
[[gnu::noinline, gnu::cold]] R LetCancellationAct(R result) {
  gCancellationHeldOff = false;
  pthread_testcancel();
  return result;
}

// A call that found another counted (`before`) touches none of the state, which is not whole: it shows its message
// as the report mode says, without the state's own text or the host's stream (whose lock a thread that never ends
// may hold), and answers it; null after the end, which answers silently.
[[gnu::noinline, gnu::cold]] const char *Refuse(uint32_t before) {
  const char *message = nullptr;
  if (!(before & kEnded)) {
    message = gCancelledInCall.load();
    if (!message) message = getpid() != gLoadProcess ? kForkedMessage : kBusyMessage;
    if (NIST.NIST_Error_Handler == 1) {
      const CancellationHeldOff held;
      iovec line[2] = {{const_cast<char *>(message), std::strlen(message)}, {const_cast<char *>("\n"), 1}};
      (void)!writev(STDERR_FILENO, line, 2);
    }
  }
  gCallsAndEnd.fetch_sub(1, std::memory_order_release);
  return gCancellationHeldOff ? LetCancellationAct(message) : message;
}

// Each export runs its operation here. A cancellation of the calling thread acts once the call has finished
// (CancellationHeldOff); should one act inside it, the thread ends as the host asked and the call stays counted.
// The message reader answers a refusal with its message.
template <class R, bool kAnswersRefusal = false, class F>
R Barrier(R failure, F &&operation) {
  if (const uint32_t before = gCallsAndEnd.fetch_add(1); before != 0) [[unlikely]] {
    const char *message = Refuse(before);
    if constexpr (kAnswersRefusal) {
      if (message) return message;
    }
    return failure;
  }
  R result = failure;
  try {
    result = operation();
  } catch (abi::__forced_unwind &) {
    gCancelledInCall.store(kCancelledMessage);
    throw;
  } catch (const std::exception &ex) {
    ReportInternalFailure(ex.what());
  } catch (...) {
    ReportInternalFailure("unknown exception");
  }
  gCallsAndEnd.fetch_sub(1, std::memory_order_release);
  if (gCancellationHeldOff) [[unlikely]] return LetCancellationAct(result);
  return result;
}

// The library's one end, at unload or at the process's exit: everything the library made goes, in this order,
// unless a call is still running (a host that returns from main or calls exit while another thread is inside a
// call), which then keeps it all, and the process frees it.
__attribute__((destructor)) void EndLibrary() {
  if ((gCallsAndEnd.fetch_or(kEnded) & ~kEnded) != 0) return;
  EndEngine();            // its bitmaps give their blocks to the pool
  EndLastingObjects();    // the caches and scratch objects
  CloseBitmapPool();
  wsq_end();
  bilevel_end();
  codec_util_end();
}

}  // namespace
}  // namespace corvane

using corvane::Barrier;

extern "C" {

int32_t ReadNISTFromFile(const char *FileName) {
  return Barrier<int32_t>(0, [&] { return corvane::ReadNISTFromFile(FileName); });
}
int32_t ReadNISTFromMemory(const uint8_t *Data, int32_t Size) {
  return Barrier<int32_t>(0, [&] { return corvane::ReadNISTFromMemory(Data, Size); });
}
int32_t CheckIfRecordTypeExists(int32_t RecordType) {
  return Barrier<int32_t>(0, [&] { return corvane::CheckIfRecordTypeExists(RecordType); });
}
int32_t ReadNumberOfRecords(int32_t RecordType) {
  return Barrier<int32_t>(0, [&] { return corvane::ReadNumberOfRecords(RecordType); });
}
int32_t ReadIDCofRecord(int32_t RecordType, int32_t RecordIndex) {
  return Barrier<int32_t>(-1, [&] { return corvane::ReadIDCofRecord(RecordType, RecordIndex); });
}

const char *ReadRecordTxtField(int32_t RecordType, int32_t IDC, int32_t FieldNumber, const char *FieldName) {
  return Barrier<const char *>(nullptr,
                               [&] { return corvane::ReadRecordTxtField(RecordType, IDC, FieldNumber, FieldName); });
}
int32_t ReadSizeOfRecordTxtField(int32_t RecordType, int32_t IDC, int32_t FieldNumber, const char *FieldName) {
  return Barrier<int32_t>(0, [&] { return corvane::ReadSizeOfRecordTxtField(RecordType, IDC, FieldNumber, FieldName); });
}
const char *ReadRecordTxtFieldName(int32_t RecordType, int32_t IDC, int32_t FieldNumber) {
  return Barrier<const char *>(nullptr, [&] { return corvane::ReadRecordTxtFieldName(RecordType, IDC, FieldNumber); });
}
int32_t ReadSizeOfRecordTxtFieldName(int32_t RecordType, int32_t IDC, int32_t FieldNumber, const char *FieldName) {
  return Barrier<int32_t>(
      0, [&] { return corvane::ReadSizeOfRecordTxtFieldName(RecordType, IDC, FieldNumber, FieldName); });
}
const char *ReadRecordTxtFieldDescription(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                          const char *FieldName) {
  return Barrier<const char *>(
      nullptr, [&] { return corvane::ReadRecordTxtFieldDescription(RecordType, IDC, FieldNumber, FieldName); });
}
int32_t ReadSizeOfRecordTxtFieldDescription(int32_t RecordType, int32_t IDC, int32_t FieldNumber,
                                            const char *FieldName) {
  return Barrier<int32_t>(
      0, [&] { return corvane::ReadSizeOfRecordTxtFieldDescription(RecordType, IDC, FieldNumber, FieldName); });
}

const char *ReadRecordExportedTxtFields(int32_t RecordType, int32_t IDC) {
  return Barrier<const char *>(nullptr, [&] { return corvane::ReadRecordExportedTxtFields(RecordType, IDC); });
}
int32_t ReadSizeOfRecordExportedTxtFields(int32_t RecordType, int32_t IDC) {
  return Barrier<int32_t>(0, [&] { return corvane::ReadSizeOfRecordExportedTxtFields(RecordType, IDC); });
}
const uint8_t *ReadRecordBinaryField(int32_t RecordType, int32_t IDC) {
  return Barrier<const uint8_t *>(nullptr, [&] { return corvane::ReadRecordBinaryField(RecordType, IDC); });
}
int32_t ReadSizeOfRecordBinaryField(int32_t RecordType, int32_t IDC) {
  return Barrier<int32_t>(0, [&] { return corvane::ReadSizeOfRecordBinaryField(RecordType, IDC); });
}

int32_t CreateNewNISTFile(void) {
  return Barrier<int32_t>(0, [&] { return corvane::CreateNewNISTFile(); });
}
int32_t InsertRecordTxtField(int32_t RecordType, int32_t IDC, int32_t FieldNumber, const char *FieldName,
                             const char *Value) {
  return Barrier<int32_t>(0, [&] { return corvane::InsertRecordTxtField(RecordType, IDC, FieldNumber, FieldName, Value); });
}
int32_t WriteNISTToFile(const char *FileName) {
  return Barrier<int32_t>(0, [&] { return corvane::WriteNISTToFile(FileName); });
}
const uint8_t *ReadNISTByteArray(void) {
  return Barrier<const uint8_t *>(nullptr, [&] { return corvane::ReadNISTByteArray(); });
}
int32_t ReadSizeOfNISTByteArray(void) {
  return Barrier<int32_t>(0, [&] { return corvane::ReadSizeOfNISTByteArray(); });
}

int32_t InsertRecordBinaryFieldFromMemory(int32_t RecordType, int32_t IDC, const uint8_t *Data, int32_t Size,
                                          const char *CompressionName, int32_t CompressionCode, int32_t Width,
                                          int32_t Height) {
  return Barrier<int32_t>(0, [&] {
    return corvane::InsertRecordBinaryFieldFromMemory(RecordType, IDC, Data, Size, CompressionName, CompressionCode,
                                                      Width, Height);
  });
}
int32_t InsertRecordBinaryFieldFromFile(int32_t RecordType, int32_t IDC, const char *FileName) {
  return Barrier<int32_t>(0, [&] { return corvane::InsertRecordBinaryFieldFromFile(RecordType, IDC, FileName); });
}
int32_t DeleteRecord(int32_t RecordType, int32_t IDC) {
  return Barrier<int32_t>(0, [&] { return corvane::DeleteRecord(RecordType, IDC); });
}

void *CreateHBITMAPfromRecordBinaryField(int32_t RecordType, int32_t IDC) {
  return Barrier<void *>(nullptr, [&] { return corvane::CreateHBITMAPfromRecordBinaryField(RecordType, IDC); });
}
int32_t CreateImageFromRecordBinaryField(int32_t RecordType, int32_t IDC, int32_t *Width, int32_t *Height,
                                         uint8_t **Data) {
  return Barrier<int32_t>(
      0, [&] { return corvane::CreateImageFromRecordBinaryField(RecordType, IDC, Width, Height, Data); });
}

int32_t SetAnsiNistItlVersion(int32_t Year, int32_t Mode) {
  return Barrier<int32_t>(0, [&] { return corvane::SetAnsiNistItlVersion(Year, Mode); });
}
int32_t SetCorvaneErrorReportMode(int32_t Mode) {
  return Barrier<int32_t>(0, [&] { return corvane::SetCorvaneErrorReportMode(Mode); });
}
const char *ReadCorvaneLastErrorMessage(void) {
  return Barrier<const char *, true>("", [&] { return corvane::ReadCorvaneLastErrorMessage(); });
}
int32_t SetCorvaneTryToDecodeBinaryField(int32_t Value) {
  return Barrier<int32_t>(0, [&] { return corvane::SetCorvaneTryToDecodeBinaryField(Value); });
}

}  // extern "C"

#include "service/print_request.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/env.h"
#include "platform/standard_output.h"
#include "service/events.h"
#include "service/print_worker.h"
#include "service/registry.h"
#include "service/state.h"

using platform::LineOutput;
using platform::PlainOutput;

namespace {

constexpr char kCancelledMessage[] = "취소";
constexpr char kNothingPrintingMessage[] = "현재 프린트중인 문서가 존재하지않습니다.\n";
constexpr char kNoSuchUserMessage[] = "없는 사용자입니다.";
constexpr char kPrintingStatus[] = "출력중";
constexpr char kStoppedStatus[] = "중지!";

// Said on standard error after the request, before the system's reason:
// the service itself says nothing of a request whose thread never ran.
constexpr char kThreadLostReason[] = "인쇄 스레드를 시작할 수 없어 인쇄 요청을 잃었습니다: ";

constexpr int kRequestPauseMs = 2000;
constexpr int kDrainWaitMs = 5000;        // for a worker to finish on its own
constexpr int kDrainAfterStopMs = 10000;  // for a stopped worker to wind down

bool Equals(const char* text, const char* keyword) { return std::strcmp(text, keyword) == 0; }

std::atomic<int> requestsAccepted{0};

void SayRequestLost(const std::string& user, const std::string& file, int error) {
  platform::ReportFailure(user + " " + file, kThreadLostReason + platform::ErrorText(error));
}

// A print thread's body. Memory that cannot be had (a 32-bit process whose
// address space is full of stacks) loses the request, said as a thread that
// could not start, rather than ending the program.
void RunPrintThread(const std::string& user, const std::string& file, int request) {
  if (ServiceWatcher* watcher = Watcher()) watcher->PrintThreadBegan(request);
  try {
    PrintThread(user, file, request);
  } catch (const std::bad_alloc&) {
    SayRequestLost(user, file, ENOMEM);
  }
  CountPrintThreadEnd();
}

// Starts the request's print thread; the request's number, or 0 when no
// thread could start.
int StartPrintThread(const char* UserName, const char* FileName) {
  CountPrintThreadStart();
  std::string user(UserName);
  std::string file(FileName);
  const int request = ++requestsAccepted;
  errno = 0;
  bool started = false;
  try {
    started = platform::CurrentEnv().StartDetachedThread(
        [user, file, request] { RunPrintThread(user, file, request); });
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  }
  if (started) return request;
  // A start that failed without a reason failed for want of resources.
  const int error = errno != 0 ? errno : EAGAIN;
  CountPrintThreadEnd();
  SayRequestLost(user, file, error);
  return 0;
}

}  // namespace

void Print(const char* UserName, const char* FileName, TypedInput typed) {
  ServiceWatcher* watcher = Watcher();
  if (watcher != nullptr) watcher->PrintCalled(UserName, FileName);
  if (typed == TypedInput::kDiscard) platform::DiscardConsoleInput();
  ServiceState& s = Service();
  RequestAnswer answer = RequestAnswer::kNoSuchUser;
  int request = 0;
  if (Equals(UserName, "return") && Equals(FileName, "main")) {
    PlainOutput("%s", kCancelledMessage);
    answer = RequestAnswer::kCancelled;
  } else if (Equals(UserName, "stop") && Equals(FileName, "print")) {
    answer = RequestAnswer::kStop;
    if (!RaiseStopIfPrinting()) {
      PlainOutput("%s", kNothingPrintingMessage);
      answer = RequestAnswer::kNothingToStop;
    }
  } else if (IsRegisteredUser(s.UserList, UserName, s.userCount)) {
    request = StartPrintThread(UserName, FileName);
    answer = request != 0 ? RequestAnswer::kAccepted : RequestAnswer::kThreadNotStarted;
  } else {
    LineOutput("%s", kNoSuchUserMessage);
  }
  if (watcher != nullptr) {
    watcher->PrintAnswered(answer, request);
    watcher->PauseStarted(kRequestPauseMs);
  }
  platform::CurrentEnv().SleepMs(kRequestPauseMs);
  if (watcher != nullptr) {
    watcher->PauseEnded();
    watcher->PrintEnded();
  }
}

void PrintThread(const std::string& user, const std::string& file, int request) {
  if (QueueOrBecomeWorker(user, file, request) == ThreadRole::kWorker) PrintJobs();
}

void PrintStatus() { PrintStatusOf(ReadPrinterSnapshot()); }

void PrintStatusOf(const PrinterSnapshot& status) {
  if (!status.printing) return;
  LineOutput("%s", status.stopped ? kStoppedStatus : kPrintingStatus);
}

void DrainPrintThreads() {
  if (WaitForPrintThreads(kDrainWaitMs)) return;
  SetStopSignal(1);
  WaitForPrintThreads(kDrainAfterStopMs);
}

#include "service/print_request.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/console.h"
#include "platform/env.h"
#include "service/job_queue.h"
#include "service/print_worker.h"
#include "service/registry.h"
#include "service/state.h"

using platform::LineOutput;
using platform::PlainOutput;

const char kCancelledMessage[] = "취소";
const char kNothingPrintingMessage[] = "현재 프린트중인 문서가 존재하지않습니다.\n";
const char kNoSuchUserMessage[] = "없는 사용자입니다.";
const char kWaitingMessage[] = "대기 %d번입니다\n";
const char kQueueFullMessage[] = "대기열 초과입니다.";
const char kPrintingStatus[] = "출력중";
const char kStoppedStatus[] = "중지!";

namespace {

constexpr int kRequestPauseMs = 2000;
constexpr int kDrainWaitMs = 5000;        // for a worker to finish on its own
constexpr int kDrainAfterStopMs = 10000;  // for a stopped worker to wind down

bool Is(const char* text, const char* keyword) { return std::strcmp(text, keyword) == 0; }

void StopPrinting() {
  ServiceState& s = Service();
  bool printing;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    printing = s.printing != 0;
    if (printing) s.STOP_SIGNAL = 1;
  }
  if (printing) {
    s.changed.notify_all();
  } else {
    PlainOutput("%s", kNothingPrintingMessage);
  }
}

void EndPrintThread() {
  ServiceState& s = Service();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    --s.printThreads;
  }
  s.changed.notify_all();
}

void StartPrintThread(const char* UserName, const char* FileName) {
  ServiceState& s = Service();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.printThreads;
  }
  std::string user(UserName);
  std::string file(FileName);
  const bool started = platform::CurrentEnv().StartDetachedThread([user, file] {
    PrintThread(user, file);
    EndPrintThread();
  });
  // Without a thread the request is lost, unreported.
  if (!started) EndPrintThread();
}

}  // namespace

void Print(const char* UserName, const char* FileName) {
  platform::DiscardConsoleInput();
  ServiceState& s = Service();
  if (Is(UserName, "return") && Is(FileName, "main")) {
    PlainOutput("%s", kCancelledMessage);
  } else if (Is(UserName, "stop") && Is(FileName, "print")) {
    StopPrinting();
  } else if (IsRegisteredUser(s.UserList, UserName, s.userCount)) {
    StartPrintThread(UserName, FileName);
  } else {
    LineOutput("%s", kNoSuchUserMessage);
  }
  platform::CurrentEnv().SleepMs(kRequestPauseMs);
}

void PrintThread(const std::string& user, const std::string& file) {
  ServiceState& s = Service();
  std::unique_lock<std::mutex> lock(s.lock);
  // Queue or become the worker in one step under the lock: a second worker
  // never starts, and no job is queued behind a worker that is ending.
  if (!s.workerRunning) {
    s.workerRunning = true;
    EnqueueJob(user, file);
    lock.unlock();
    PrintJobs();
  } else if (s.queueCount < kQueueSlots) {
    PlainOutput(kWaitingMessage, s.queueCount);
    EnqueueJob(user, file);
  } else {
    PlainOutput("%s", kQueueFullMessage);
  }
}

void PrintStatus() {
  ServiceState& s = Service();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.printing == 0) return;
  LineOutput("%s", s.STOP_SIGNAL != 0 ? kStoppedStatus : kPrintingStatus);
}

bool WaitForPrintThreads(int ms) {
  ServiceState& s = Service();
  std::unique_lock<std::mutex> lock(s.lock);
  return s.changed.wait_for(lock, std::chrono::milliseconds(ms),
                            [&] { return s.printThreads == 0; });
}

void DrainPrintThreads() {
  if (WaitForPrintThreads(kDrainWaitMs)) return;
  SetStopSignal(1);
  WaitForPrintThreads(kDrainAfterStopMs);
}

#include "service/print_request.h"

#include <cstring>

#include "platform/env.h"
#include "platform/standard_output.h"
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

constexpr int kRequestPauseMs = 2000;
constexpr int kDrainWaitMs = 5000;        // for a worker to finish on its own
constexpr int kDrainAfterStopMs = 10000;  // for a stopped worker to wind down

bool Equals(const char* text, const char* keyword) { return std::strcmp(text, keyword) == 0; }

void StartPrintThread(const char* UserName, const char* FileName) {
  CountPrintThreadStart();
  std::string user(UserName);
  std::string file(FileName);
  const bool started = platform::CurrentEnv().StartDetachedThread([user, file] {
    PrintThread(user, file);
    CountPrintThreadEnd();
  });
  // Without a thread the request is lost, unreported.
  if (!started) CountPrintThreadEnd();
}

}  // namespace

void Print(const char* UserName, const char* FileName) {
  platform::DiscardConsoleInput();
  ServiceState& s = Service();
  if (Equals(UserName, "return") && Equals(FileName, "main")) {
    PlainOutput("%s", kCancelledMessage);
  } else if (Equals(UserName, "stop") && Equals(FileName, "print")) {
    if (!RaiseStopIfPrinting()) PlainOutput("%s", kNothingPrintingMessage);
  } else if (IsRegisteredUser(s.UserList, UserName, s.userCount)) {
    StartPrintThread(UserName, FileName);
  } else {
    LineOutput("%s", kNoSuchUserMessage);
  }
  platform::CurrentEnv().SleepMs(kRequestPauseMs);
}

void PrintThread(const std::string& user, const std::string& file) {
  if (QueueOrBecomeWorker(user, file) == ThreadRole::kWorker) PrintJobs();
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

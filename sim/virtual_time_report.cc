// What a simulation tells of itself: a deadlock's report and the names of
// its schedules.
#include <cstdio>
#include <cstdlib>

#include "platform/simulation.h"
#include "platform/thread.h"
#include "sim/virtual_time_thread.h"

namespace sim {
namespace virtual_time {

namespace {

// The cast holds only while whatever SimulatedOwner returns is one of this simulation's Thread
// records. A lock that nobody holds gives null and is reported as "없음".
std::string OwnerName(const Mutex* lock) {
  const auto* owner = static_cast<const Thread*>(lock->SimulatedOwner());
  return owner == nullptr ? "없음" : owner->name;
}

// Each state reads only the field that belongs to it: `lock` for kLock and kNotify, `joined` for
// kJoin. Those pointers are followed unchecked, so they must be set before the thread enters that
// state.
std::string WhatItWaitsFor(const Thread& thread) {
  switch (thread.waiting) {
    case Waiting::kLock:
      return std::string("잠금 \"") + thread.lock->name() +
             "\" 을 기다림 (잡은 스레드: " + OwnerName(thread.lock) + ")";
    case Waiting::kNotify:
      return std::string("알림을 기다림 (잠금 \"") + thread.lock->name() + "\")";
    case Waiting::kSleep:
      return "잠자는 중";
    case Waiting::kJoin:
      return thread.joined->name + " 이 끝나기를 기다림";
    case Waiting::kAllThreads:
      return "다른 스레드가 모두 끝나기를 기다림";
    case Waiting::kNothing:
      return "실행할 수 있음";
    case Waiting::kEnded:
      break;
  }
  return "끝남";
}

}  // namespace

VirtualDeadlock DescribeDeadlock(const char* why, const VirtualTimeOptions& options,
                                 const std::string& machine, long long nowNs, std::uint64_t steps,
                                 const std::vector<std::unique_ptr<Thread>>& threads) {
  const std::string schedule =
      ScheduleName(options.schedule) + (machine.empty() ? "" : " (" + machine + ")");
  char reason[320];
  // snprintf writes at most 319 bytes and a NUL, so a long `why` or machine text is cut at the end
  // instead of overrunning. The division drops part milliseconds: 1999999 ns is shown as 1 ms.
  std::snprintf(reason, sizeof reason, "%s (시드 %llu, 순서 %s, 가상 시간 %lld ms, %llu 단계)", why,
                static_cast<unsigned long long>(options.seed), schedule.c_str(), nowNs / 1000000,
                static_cast<unsigned long long>(steps));
  VirtualDeadlock deadlock;
  deadlock.reason = reason;
  for (const std::unique_ptr<Thread>& thread : threads) {
    if (thread->waiting == Waiting::kEnded) continue;
    deadlock.threads.push_back(thread->name + ": " + WhatItWaitsFor(*thread));
  }
  return deadlock;
}

// A program that has more to keep (its transcript, its story) installs a
// handler of its own.
[[noreturn]] void ExitOnDeadlock(const VirtualDeadlock& deadlock) {
  std::fprintf(stderr, "%s: %s\n", kDeadlockSubject, deadlock.reason.c_str());
  for (const std::string& thread : deadlock.threads) std::fprintf(stderr, "  %s\n", thread.c_str());
  // _Exit runs no destructors and no atexit handlers, and need not flush stdio, so the report is
  // pushed out first.
  std::fflush(stderr);
  std::_Exit(3);
}

}  // namespace virtual_time

// kRandomWalk leaves the switch for the last return, which also catches a value outside the enum,
// so the result is never null.
const char* ScheduleName(Schedule schedule) {
  switch (schedule) {
    case Schedule::kPriorities:
      return "pct";
    case Schedule::kMachine:
      return "machine";
    case Schedule::kBounded:
      return "bounded";
    case Schedule::kRandomWalk:
      break;
  }
  return "walk";
}

}  // namespace sim

// A simulated thread's record, shared by the scheduler's core and its
// report of a deadlock. Only sim/virtual_time*.cc include this.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fiber.h"
#include "platform/gate.h"
#include "platform/mutex.h"
#include "sim/virtual_time_options.h"

namespace sim {
namespace virtual_time {

using platform::CondVar;
using platform::Mutex;

enum class Waiting {
  kNothing,     // runnable
  kLock,        // for `lock` to be free
  kNotify,      // for a notify of `cv`, or `deadline`
  kSleep,       // for `deadline`
  kJoin,        // for `joined` to end
  kAllThreads,  // for every other thread to end
  kEnded,
};

// A simulated thread: what it waits for, and how it is handed the turn.
struct Thread {
  ~Thread() {
    if (fiber != nullptr && !host) platform::fiber::Destroy(fiber);
  }

  std::string name;
  Waiting waiting = Waiting::kNothing;
  const Mutex* lock = nullptr;
  const CondVar* cv = nullptr;
  long long deadline = -1;  // simulated nanoseconds; -1 for none
  Thread* joined = nullptr;
  bool joinable = false;  // a JoinableThread's: its record stays until the end
  int number = 0;         // in start order: the first thread is 0
  int slot = 0;           // the time model's place for it, given again once it is gone
  std::function<void()> body;
  std::uint64_t key = 0;                    // CurrentThreadKey's
  platform::Gate gate;                      // system threads: the turn
  platform::fiber::Fiber* fiber = nullptr;  // fibers: its stack and context
  bool host = false;                        // the fiber of the system thread the simulation runs on
  int savedErrno = 0;                       // fibers share the system thread's errno
};

/// The deadlock's report: `why`, with the run's seed, schedule, time and
/// step, and what each thread that has not ended waits for.
VirtualDeadlock DescribeDeadlock(const char* why, const VirtualTimeOptions& options,
                                 const std::string& machine, long long nowNs, std::uint64_t steps,
                                 const std::vector<std::unique_ptr<Thread>>& threads);

/// Says a deadlock's report on standard error and ends the program with
/// status 3: its threads can never move again.
[[noreturn]] void ExitOnDeadlock(const VirtualDeadlock& deadlock);

}  // namespace virtual_time
}  // namespace sim

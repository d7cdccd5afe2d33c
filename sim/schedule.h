// The schedules of virtual time, in two parts: the scheduler's core
// (virtual_time.cc) keeps the threads, their waits and the clock, and asks
// a chooser which runnable thread goes next, and a time model when a thread
// that starts or wakes may run. Each keeps its own state, by thread number,
// and draws from a generator of its own, so that a schedule's choices depend
// only on its own draws. Only sim/schedule*.cc and virtual_time.cc include
// this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/virtual_time_options.h"

namespace sim {
namespace virtual_time {

/// Which runnable thread goes next: the walk, priorities, the bounded
/// schedule, or the earliest on a machine's clocks.
class Chooser {
 public:
  virtual ~Chooser() = default;

  /// Thread `thread` joins the run: the first one, which starts it, is 0;
  /// the others are numbered in start order.
  virtual void Started(int thread) { (void)thread; }
  /// Which of `runnable` (thread numbers in start order, at least two) goes
  /// next, as an index into it, at the `choice`-th point with a choice (from
  /// 1); `running` is the thread at that point, runnable or not.
  virtual std::size_t Choose(int running, const std::vector<int>& runnable,
                             std::uint64_t choice) = 0;
  /// `thread` has ended and is gone: what the chooser keeps of it may go.
  virtual void Forget(int thread) { (void)thread; }
};

/// When a thread may take its next step: the clocks of a simulated machine,
/// or none at all, every runnable thread then able to step at once.
/// How a waiting thread came to run again.
enum class WakeKind { kWoken, kSleepEnded, kWaitTimedOut };

class TimeModel {
 public:
  virtual ~TimeModel() = default;

  /// Thread `thread` joins the run at `nowNs`.
  virtual void Started(int thread, long long nowNs) {
    (void)thread;
    (void)nowNs;
  }
  /// Thread `thread`, which waited, can run again at `nowNs`: another
  /// thread woke it, or the deadline of its sleep or timed wait came.
  virtual void Woken(int thread, long long nowNs, WakeKind kind) {
    (void)thread;
    (void)nowNs;
    (void)kind;
  }
  /// Thread `thread` stops at `nowNs` to wait, or ends.
  virtual void Blocked(int thread, long long nowNs) {
    (void)thread;
    (void)nowNs;
  }
  /// The earliest simulated time at which `thread` may take its next step:
  /// the clock waits for the earliest of the runnable threads.
  virtual long long ReadyAt(int thread) const {
    (void)thread;
    return 0;
  }
  /// Whether ReadyAt tells any time but 0: when not, the core asks it
  /// nothing, as a step looks at every thread.
  virtual bool Paced() const { return false; }
  /// `thread` has ended and is gone: what the model keeps of it may go.
  virtual void Forget(int thread) { (void)thread; }
  /// `thread` opens or creates a file, a call that takes a machine time.
  virtual void FileCalled(int thread) { (void)thread; }
  /// `thread` writes to a file it made (a page to its output).
  virtual void FileWritten(int thread) { (void)thread; }
  /// `thread` takes a step at `nowNs`.
  virtual void Stepped(int thread, long long nowNs) {
    (void)thread;
    (void)nowNs;
  }
  /// What the model is, for messages ("an idle machine, 15 CPUs"); empty
  /// when nothing.
  virtual std::string Modelled() const { return ""; }
};

/// A schedule: its chooser, and the time model the choice may read.
/// The time model knows a thread by its slot, not its number: a place the
/// core gives each live thread and gives again once the thread is gone, so
/// that a model keeps its threads' state in an array as long as the most
/// threads alive at once, whatever a run starts. The first thread's slot is
/// 0, as its number is. A chooser is asked by numbers.
/// A rule without a chooser runs the thread whose clock on its time model is
/// earliest (the running one among equals, then start order): the core
/// picks it from the clocks it has read for the step.
struct ScheduleRule {
  std::unique_ptr<TimeModel> time;
  std::unique_ptr<Chooser> chooser;
};

std::unique_ptr<Chooser> NewRandomWalk(const VirtualTimeOptions& options);
std::unique_ptr<Chooser> NewPriorities(const VirtualTimeOptions& options);
std::unique_ptr<Chooser> NewBounded(const VirtualTimeOptions& options);
/// The machine: its time model, and no chooser: the thread whose clock is
/// earliest on it runs.
ScheduleRule NewMachine(const VirtualTimeOptions& options);
/// The schedule `options` names, seeded by its seed; the choosers that
/// model no machine run on no time model.
ScheduleRule NewRule(const VirtualTimeOptions& options);

}  // namespace virtual_time
}  // namespace sim

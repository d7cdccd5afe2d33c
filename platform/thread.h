// Starting threads, sleeping and yielding: the program's only route to the
// system's threads. Linux uses the standard library's; Windows uses the C
// runtime's thread start and the system's own sleep (see DEVELOPERS.md).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

/// Runs `body` on a new detached thread; false when no thread could start,
/// errno then saying why.
bool StartThread(std::function<void()> body);

/// Blocks the calling thread for `ms` milliseconds.
void SleepThread(int ms);

/// Offers the processor to another ready thread.
void YieldThread();

/// A key for the calling thread of the program, never 0 and never given to
/// another: in virtual time the simulated thread's own (its threads may
/// share one system thread), otherwise the system thread's.
std::uint64_t CurrentThreadKey();

/// The system's own threads, whether or not a simulation runs: a detached
/// start, a sleep and a yield, for a simulation's own threads and for the
/// one that takes interrupts, which no simulation schedules.
bool StartSystemThread(std::function<void()> body);
void SleepSystemThread(int ms);
void YieldSystemThread();
/// A thread key no thread had, for a thread a simulation makes.
std::uint64_t NewThreadKey();
/// The calling system thread's key, never 0 and never reused.
std::uint64_t SystemThreadKey();

// For testing.

/// How many of `wanted` system threads this process can start at once, here
/// and now (a limit on threads, as `ulimit -u` sets, may allow fewer): each
/// is started, held until all are, then let go; they have ended on return.
/// Outside a simulation only.
int SystemThreadsAvailableForTesting(int wanted);

/// A thread that the one who started it joins, for tests that drive the
/// service from several threads at once.
class JoinableThread {
 public:
  /// Starts `body`; a thread that cannot start aborts the program.
  explicit JoinableThread(std::function<void()> body);
  /// Joins the thread if it was not joined yet.
  ~JoinableThread();
  JoinableThread(JoinableThread&& other) noexcept;
  JoinableThread& operator=(JoinableThread&&) = delete;
  JoinableThread(const JoinableThread&) = delete;
  JoinableThread& operator=(const JoinableThread&) = delete;

  /// Waits until the thread has ended.
  void Join();

 private:
  struct Native;
  friend void StartSystemJoinable(Native& native, std::function<void()> body);
  friend void JoinSystemJoinable(Native& native);
  std::unique_ptr<Native> native_;
};

}  // namespace platform

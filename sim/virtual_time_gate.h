// The gate of a simulated thread that runs on a system thread of its own:
// the turn handed through it. Only the thread record (virtual_time_thread.h)
// includes this.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace sim {
namespace virtual_time {

// A thread's turn: closed until another thread opens it. An opening that
// comes before the wait is kept.
class Gate {
 public:
#if defined(_WIN32)
  void Wait() {
    AcquireSRWLockExclusive(&lock_);
    while (!open_) SleepConditionVariableSRW(&cv_, &lock_, INFINITE, 0);
    open_ = false;
    ReleaseSRWLockExclusive(&lock_);
  }
  // Wakes while it holds the lock, so that once the waiter is through, the
  // opener no longer touches the gate and the gate may go away.
  void Open() {
    AcquireSRWLockExclusive(&lock_);
    open_ = true;
    WakeConditionVariable(&cv_);
    ReleaseSRWLockExclusive(&lock_);
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE cv_ = CONDITION_VARIABLE_INIT;
#else
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    cv_.wait(hold, [this] { return open_; });
    open_ = false;
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    cv_.notify_one();
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
#endif
  bool open_ = false;
};

}  // namespace virtual_time
}  // namespace sim

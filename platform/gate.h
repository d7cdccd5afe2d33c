// A gate a system thread waits at until another opens it, with the system's
// own lock and condition (an SRWLOCK and CONDITION_VARIABLE on Windows, the
// standard library's on Linux): never a lock a simulation schedules, since
// it is how a simulation on system threads hands its turn from one to the
// next.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace platform {

// Closed until another thread opens it; an opening that comes before the
// wait is kept.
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

}  // namespace platform

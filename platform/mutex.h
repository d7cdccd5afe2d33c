// A mutex, its scoped lock and a condition variable that the thread-safety
// analysis understands. Thin wrappers over the standard ones.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace platform {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  /// Tells the analysis that the caller holds the lock, where it cannot see
  /// it (a predicate run by a wait).
  void AssertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  friend class CondVar;
  std::mutex mutex_;
};

/// Holds `mutex` for the lifetime of the object.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~MutexLock() RELEASE() { mutex_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* const mutex_;
};

/// A condition variable, waited on with a Mutex held.
class CondVar {
 public:
  /// Waits until `done()` holds or `ms` milliseconds have passed, releasing
  /// `mutex` meanwhile; true when `done()` holds. `done` runs with `mutex`
  /// held.
  template <typename Predicate>
  bool WaitFor(Mutex& mutex, int ms, Predicate done) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    const bool met = cv_.wait_for(lock, std::chrono::milliseconds(ms), done);
    lock.release();  // still held, by the caller
    return met;
  }
  void NotifyAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace platform

// A mutex, its scoped lock and a condition variable that the thread-safety
// analysis understands. On Linux they wrap the standard library's; on
// Windows the system's own SRWLOCK and CONDITION_VARIABLE (mutex_win32.cc).
// While a simulation runs (simulation.h) they are its scheduling points.
#pragma once

#if !defined(_WIN32)
#include <chrono>
#include <condition_variable>
#include <mutex>
#endif

#include "platform/simulation.h"
#include "platform/thread_annotations.h"

namespace platform {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  /// `name` says which lock a thread waits for when a simulation deadlocks.
  explicit Mutex(const char* name) : name_(name) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

#if defined(_WIN32)
  void Lock() ACQUIRE();
  void Unlock() RELEASE();
  bool TryLock() TRY_ACQUIRE(true);
#else
  void Lock() ACQUIRE() {
    if (SimulationHooks* simulation = Simulated()) {
      simulation->Lock(*this);
    } else {
      mutex_.lock();
    }
  }
  void Unlock() RELEASE() {
    if (SimulationHooks* simulation = Simulated()) {
      simulation->Unlock(*this);
    } else {
      mutex_.unlock();
    }
  }
  bool TryLock() TRY_ACQUIRE(true) {
    SimulationHooks* simulation = Simulated();
    return simulation != nullptr ? simulation->TryLock(*this) : mutex_.try_lock();
  }
#endif
  /// Tells the analysis that the caller holds the lock, where it cannot see
  /// it (a predicate run by a wait).
  void AssertHeld() const ASSERT_CAPABILITY(this) {}

  const char* name() const { return name_; }
  /// The simulation's own slot: which of its threads holds the lock.
  void*& SimulatedOwner() const { return simulatedOwner_; }

 private:
  friend class CondVar;
  const char* name_ = "lock";
  mutable void* simulatedOwner_ = nullptr;
#if defined(_WIN32)
  void* srwlock_ = nullptr;  // an SRWLOCK: one pointer, all zero when free
#else
  std::mutex mutex_;
#endif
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

/// A lock that a simulation never schedules: for state that a thread outside
/// it (the one that handles an interrupt) shares with the program's threads.
/// Hold it only for a few steps with no wait, no sleep and no program lock
/// taken inside, so that a thread parked by the simulation never holds it.
class CAPABILITY("mutex") SystemMutex {
 public:
  SystemMutex() = default;
  SystemMutex(const SystemMutex&) = delete;
  SystemMutex& operator=(const SystemMutex&) = delete;

#if defined(_WIN32)
  void Lock() ACQUIRE();
  void Unlock() RELEASE();
#else
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
#endif

 private:
#if defined(_WIN32)
  void* srwlock_ = nullptr;
#else
  std::mutex mutex_;
#endif
};

/// Holds a SystemMutex for the lifetime of the object.
class SCOPED_CAPABILITY SystemMutexLock {
 public:
  explicit SystemMutexLock(SystemMutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~SystemMutexLock() RELEASE() { mutex_->Unlock(); }
  SystemMutexLock(const SystemMutexLock&) = delete;
  SystemMutexLock& operator=(const SystemMutexLock&) = delete;

 private:
  SystemMutex* const mutex_;
};

/// A condition variable, waited on with a Mutex held.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  /// Waits until `done()` holds or `ms` milliseconds have passed, releasing
  /// `mutex` meanwhile; true when `done()` holds. `done` runs with `mutex`
  /// held, and again after every wake-up, spurious ones included.
  template <typename Predicate>
  bool WaitFor(Mutex& mutex, int ms, Predicate done) REQUIRES(mutex) {
    if (SimulationHooks* simulation = Simulated()) {
      return simulation->WaitFor(
          mutex, *this, ms, [](void* context) { return (*static_cast<Predicate*>(context))(); },
          &done);
    }
#if defined(_WIN32)
    const long long deadline = MonotonicMs() + (ms < 0 ? 0 : ms);
    while (!done()) {
      const long long left = deadline - MonotonicMs();
      if (left <= 0) return false;
      WaitOnce(mutex, left);
    }
    return true;
#else
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    const bool met = cv_.wait_for(lock, std::chrono::milliseconds(ms), done);
    lock.release();  // still held, by the caller
    return met;
#endif
  }

#if defined(_WIN32)
  void NotifyAll();
#else
  void NotifyAll() {
    if (SimulationHooks* simulation = Simulated()) {
      simulation->NotifyAll(*this);
    } else {
      cv_.notify_all();
    }
  }
#endif

 private:
#if defined(_WIN32)
  /// Milliseconds of a clock that never goes back.
  static long long MonotonicMs();
  /// One wait of at most `ms`, which may end early for no reason.
  void WaitOnce(Mutex& mutex, long long ms) REQUIRES(mutex);

  void* condition_ = nullptr;  // a CONDITION_VARIABLE: one pointer, all zero at start
#else
  std::condition_variable cv_;
#endif
};

}  // namespace platform

// A simulated clock and sleep for tests. Sleeps and pauses are recorded. On
// one thread they advance the fake's clock at once; with the scheduler of
// virtual time running (started at kStart), the clock is the scheduler's and
// the sleeps and pauses are its own, so the test's threads take turns as
// the seed chooses.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/env.h"

class FakeEnv final : public platform::Env {
 public:
  /// 2026-03-04 05:06:07 in the fake's local time (UTC).
  static constexpr std::time_t kStart = 1772600767;

  std::time_t Now() override;
  bool LocalTime(std::time_t t, std::tm& local) override;
  void SleepMs(int ms) override;
  void WaitMs(platform::Mutex& mutex, platform::CondVar& cv, int ms,
              const std::function<bool()>& done) REQUIRES(mutex) override;
  bool StartDetachedThread(std::function<void()> body) override;

  /// Every sleep and pause asked for, in ms, in order; a pause cut short by
  /// its condition is recorded as 0.
  std::vector<int> Sleeps();
  int TotalSleepMs();

  /// Runs at the start of every pause, without the pause's lock, e.g. to
  /// raise a stop while the worker waits.
  void OnPause(std::function<void()> hook);

  void Advance(int ms) { elapsedMs_ += ms; }
  /// From now on the clock, the sleeps and the pauses are a simulation's,
  /// which the test has started (true), or the fake's own again (false).
  void RunOnSimulatedClock(bool simulated) { simulated_.store(simulated); }
  /// Back to kStart with nothing recorded.
  void Reset();

 private:
  void Record(int ms) EXCLUDES(mutex_);

  platform::Mutex mutex_;
  std::vector<int> sleeps_ GUARDED_BY(mutex_);
  std::function<void()> pauseHook_ GUARDED_BY(mutex_);
  std::atomic<long long> elapsedMs_{0};
  std::atomic<bool> simulated_{false};
};

/// Installs a FakeEnv for the lifetime of the object.
class ScopedFakeEnv {
 public:
  ScopedFakeEnv() { platform::InstallEnv(&env_); }
  ~ScopedFakeEnv() { platform::InstallEnv(nullptr); }
  FakeEnv* operator->() { return &env_; }
  FakeEnv& operator*() { return env_; }

 private:
  FakeEnv env_;
};

/*
 * Replaces the clock, sleeps and pauses of the platform for tests. With simulated_ off, a sleep
 * only adds to elapsedMs_ and returns at once; with it on, time and waiting come from the
 * virtual-time scheduler. Either way the length asked for is recorded under mutex_.
 */
#include "tests/support/fake_env.h"

#include <numeric>

#include "platform/thread.h"
#include "sim/virtual_time.h"

std::time_t FakeEnv::Now() {
  if (simulated_.load()) return sim::VirtualNow();
  // Whole seconds only: after 1999 ms the clock reads kStart + 1.
  return kStart + static_cast<std::time_t>(elapsedMs_ / 1000);
}

bool FakeEnv::LocalTime(std::time_t t, std::tm& local) {
  local = platform::UtcTime(t);
  return true;
}

void FakeEnv::Record(int ms) {
  platform::MutexLock guard(&mutex_);
  sleeps_.push_back(ms);
}

void FakeEnv::SleepMs(int ms) {
  Record(ms);
  if (simulated_.load()) {
    platform::SleepThread(ms);
  } else {
    elapsedMs_ += ms;
  }
}

void FakeEnv::WaitMs(platform::Mutex& mutex, platform::CondVar& cv, int ms,
                     const std::function<bool()>& done) {
  std::function<void()> hook;
  {
    // Copied out so that the hook runs without mutex_ and may itself call Sleeps or OnPause.
    platform::MutexLock guard(&mutex_);
    hook = pauseHook_;
  }
  if (hook) {
    // The caller's mutex is released for the hook, which may need it to change what done() reads;
    // done() is asked only once it is held again.
    mutex.Unlock();
    hook();
    mutex.Lock();
  }
  if (done()) {
    Record(0);
    return;
  }
  if (simulated_.load()) {
    Record(cv.WaitFor(mutex, ms, done) ? 0 : ms);
    return;
  }
  // On the fake's own clock nothing blocks, and the pause counts as run to its full length.
  Record(ms);
  elapsedMs_ += ms;
}

bool FakeEnv::StartDetachedThread(std::function<void()> body) {
  return platform::RealEnv().StartDetachedThread(std::move(body));
}

std::vector<int> FakeEnv::Sleeps() {
  platform::MutexLock guard(&mutex_);
  return sleeps_;
}

int FakeEnv::TotalSleepMs() {
  const std::vector<int> sleeps = Sleeps();
  return std::accumulate(sleeps.begin(), sleeps.end(), 0);
}

void FakeEnv::OnPause(std::function<void()> hook) {
  platform::MutexLock guard(&mutex_);
  pauseHook_ = std::move(hook);
}

void FakeEnv::Reset() {
  // The pause hook and the choice of clock survive a reset.
  platform::MutexLock guard(&mutex_);
  sleeps_.clear();
  elapsedMs_ = 0;
}

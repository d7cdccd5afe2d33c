// The simulation's side of the door's one seam (platform/simulation.h):
// each call of the door's handed to the scheduler's core.
#include "platform/env.h"
#include "platform/mutex.h"
#include "platform/simulation.h"
#include "platform/thread.h"
#include "sim/virtual_time.h"
#include "sim/virtual_time_core.h"

namespace sim {
namespace virtual_time {
namespace {

// What the door to the system asks of the simulation while it runs.
class Hooks final : public platform::SimulationHooks {
 public:
  void Lock(Mutex& mutex) override { virtual_time::Lock(&mutex); }
  void Unlock(Mutex& mutex) override { virtual_time::Unlock(&mutex); }
  bool TryLock(Mutex& mutex) override { return virtual_time::TryLock(&mutex); }
  bool WaitFor(Mutex& mutex, CondVar& cv, int ms, bool (*done)(void*), void* context) override {
    return virtual_time::WaitFor(&mutex, &cv, ms, done, context);
  }
  void NotifyAll(CondVar& cv) override { virtual_time::NotifyAll(&cv); }
  bool StartThread(std::function<void()> body) override {
    return virtual_time::StartThread(std::move(body));
  }
  void* StartJoinable(std::function<void()> body) override {
    return virtual_time::StartJoinable(std::move(body));
  }
  void Join(void* thread) override { virtual_time::Join(static_cast<Thread*>(thread)); }
  void SleepFor(int ms) override { virtual_time::SleepFor(ms); }
  void YieldTurn() override { virtual_time::YieldTurn(); }
  std::uint64_t CurrentKey() override { return virtual_time::CurrentKey(); }
  void FileCall() override { virtual_time::FileCall(); }
  void FileWrite() override { virtual_time::FileWrite(); }
  long long ElapsedMicros() override { return VirtualElapsedMicros(); }
};

Hooks hooks;

// The calendar and the waits of a simulated run, for the program that
// finds no other Env in place of the real one: the clock is the
// simulation's, its local time the system's rule for it.
class SimulatedEnv final : public platform::Env {
 public:
  std::time_t Now() override { return VirtualNow(); }
  bool LocalTime(std::time_t t, std::tm& local) override {
    return platform::RealEnv().LocalTime(t, local);
  }
  void SleepMs(int ms) override { platform::SleepThread(ms); }
  void WaitMs(platform::Mutex& mutex, platform::CondVar& cv, int ms,
              const std::function<bool()>& done) REQUIRES(mutex) override {
    cv.WaitFor(mutex, ms, done);
  }
  bool StartDetachedThread(std::function<void()> body) override {
    return platform::StartThread(std::move(body));
  }
};

SimulatedEnv simulatedEnv;
bool envInstalled = false;

}  // namespace
}  // namespace virtual_time

void InstallHooks() {
  platform::InstallSimulation(&virtual_time::hooks);
  // A test's own Env (one that sleeps on this clock when asked) stays.
  virtual_time::envInstalled = platform::InstalledEnv() == nullptr;
  if (virtual_time::envInstalled) platform::InstallEnv(&virtual_time::simulatedEnv);
}

void UninstallHooks() {
  platform::InstallSimulation(nullptr);
  if (virtual_time::envInstalled) platform::InstallEnv(nullptr);
  virtual_time::envInstalled = false;
}

bool HooksInstalled() { return platform::Simulated() == &virtual_time::hooks; }

}  // namespace sim

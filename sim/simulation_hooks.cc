// The simulation's side of the door's one seam (platform/simulation.h):
// each call of the door's handed to the scheduler's core.
#include "platform/simulation.h"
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
  std::time_t Now() override { return VirtualNow(); }
  long long ElapsedMicros() override { return VirtualElapsedMicros(); }
};

Hooks hooks;

}  // namespace
}  // namespace virtual_time

void InstallHooks() { platform::InstallSimulation(&virtual_time::hooks); }

bool HooksInstalled() { return platform::Simulated() == &virtual_time::hooks; }

}  // namespace sim

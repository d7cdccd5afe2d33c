// What the two halves of the threads share: while a simulation runs, it
// starts, sleeps and yields the program's threads (simulation.h).
#include "platform/thread.h"

#include <atomic>
#include <memory>

#include "platform/fault.h"
#include "platform/simulation.h"
#include "platform/thread_native.h"

namespace platform {

bool StartThread(std::function<void()> body) {
  if (InjectedFault(Fault::kThreadStart)) return false;
  if (SimulationHooks* simulation = Simulated()) return simulation->StartThread(std::move(body));
  return StartSystemThread(std::move(body));
}

void SleepThread(int ms) {
  if (SimulationHooks* simulation = Simulated()) return simulation->SleepFor(ms);
  SleepSystemThread(ms);
}

std::atomic<SimulationHooks*> installedSimulation{nullptr};

void InstallSimulation(SimulationHooks* hooks) {
  installedSimulation.store(hooks, std::memory_order_relaxed);
}

// Increments before returning, so the first key is 1 and 0 can mean "no key yet" in
// SystemThreadKey.
std::uint64_t NewThreadKey() {
  static std::atomic<std::uint64_t> keys{0};
  return ++keys;
}

std::uint64_t SystemThreadKey() {
  thread_local std::uint64_t key = 0;
  if (key == 0) key = NewThreadKey();
  return key;
}

std::uint64_t CurrentThreadKey() {
  SimulationHooks* simulation = Simulated();
  return simulation != nullptr ? simulation->CurrentKey() : SystemThreadKey();
}

void YieldThread() {
  if (SimulationHooks* simulation = Simulated()) return simulation->YieldTurn();
  YieldSystemThread();
}

// With `wanted` 10 and room for 4, the fifth start fails, `alive` drops from 5 to 4, and 4 is
// returned.
int SystemThreadsAvailableForTesting(int wanted) {
  // Shared with threads that may outlive a failed start's caller: held by
  // each of them too.
  struct Held {
    std::atomic<bool> release{false};
    std::atomic<int> alive{0};
  };
  const auto held = std::make_shared<Held>();
  int started = 0;
  while (started < wanted) {
    held->alive.fetch_add(1);
    const bool ok = StartSystemThread([held] {
      while (!held->release.load()) SleepSystemThread(1);
      held->alive.fetch_sub(1);
    });
    if (!ok) {
      // No thread will take this count back; left in, it would keep the wait below from ending.
      held->alive.fetch_sub(1);
      break;
    }
    ++started;
  }
  held->release.store(true);
  while (held->alive.load() > 0) SleepSystemThread(1);
  return started;
}

JoinableThread::JoinableThread(std::function<void()> body) : native_(new Native) {
  if (SimulationHooks* simulation = Simulated()) {
    native_->simulated = simulation->StartJoinable(std::move(body));
    return;
  }
  StartSystemJoinable(*native_, std::move(body));
}

JoinableThread::~JoinableThread() { Join(); }

JoinableThread::JoinableThread(JoinableThread&& other) noexcept = default;

void JoinableThread::Join() {
  if (native_ == nullptr) return;
  if (native_->simulated != nullptr) {
    // A thread a simulation started is its to join, whichever runs now.
    Simulated()->Join(native_->simulated);
    native_->simulated = nullptr;
    return;
  }
  JoinSystemJoinable(*native_);
}

}  // namespace platform

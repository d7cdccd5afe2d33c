// The one seam by which a simulated machine (sim/) takes the program's
// threads, locks and clock over while it runs. The door to the system
// calls it at each lock, wait, notify, thread start and join, sleep, yield,
// file call and clock reading, and knows nothing else of the simulation: the
// simulation installs itself when it starts and removes itself when it
// stops. With none installed each call costs one relaxed load.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {

class Mutex;
class CondVar;

class SimulationHooks {
 public:
  virtual void Lock(Mutex& mutex) = 0;
  virtual void Unlock(Mutex& mutex) = 0;
  virtual bool TryLock(Mutex& mutex) = 0;
  /// A timed wait on `cv` in simulated time; true when `done(context)` holds.
  virtual bool WaitFor(Mutex& mutex, CondVar& cv, int ms, bool (*done)(void*), void* context) = 0;
  virtual void NotifyAll(CondVar& cv) = 0;

  virtual bool StartThread(std::function<void()> body) = 0;
  /// A thread that JoinThread waits for; its handle is the simulation's.
  virtual void* StartJoinable(std::function<void()> body) = 0;
  virtual void Join(void* thread) = 0;
  virtual void SleepFor(int ms) = 0;
  virtual void YieldTurn() = 0;
  /// The calling thread's key (CurrentThreadKey).
  virtual std::uint64_t CurrentKey() = 0;

  /// The calling thread opens or creates a file, which takes a machine time.
  virtual void FileCall() = 0;
  /// The calling thread writes to a file it made, which takes a machine time.
  virtual void FileWrite() = 0;
  /// The microseconds since the start, simulated. (The calendar's time is
  /// the simulation's Env's, which it installs in place of the real one.)
  virtual long long ElapsedMicros() = 0;

 protected:
  ~SimulationHooks() = default;
};

extern std::atomic<SimulationHooks*> installedSimulation;

/// The simulation that runs the program's threads, or null.
inline SimulationHooks* Simulated() { return installedSimulation.load(std::memory_order_relaxed); }

/// Puts `hooks` in charge of the program's threads, locks and clocks; null
/// gives them back to the system. The simulation's own to call.
void InstallSimulation(SimulationHooks* hooks);

}  // namespace platform

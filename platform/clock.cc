/*
 * Reports elapsed microseconds from the running simulation if there is one, otherwise from a
 * steady clock.
 */
#include "platform/clock.h"

#include <chrono>

#include "platform/simulation.h"

namespace platform {

long long ElapsedMicros() {
  if (SimulationHooks* simulation = Simulated()) return simulation->ElapsedMicros();
  using Clock = std::chrono::steady_clock;
  // Initialized once, even when threads race to the first real reading, so all of them share one
  // zero.
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

}  // namespace platform

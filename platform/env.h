// The program's only route to the clock, to sleeping and to starting threads.
// Tests install a fake Env so that paced operations run in simulated time and
// never sleep for real; everything else uses the process's real Env.
#pragma once

#include <ctime>
#include <functional>

#include "platform/mutex.h"

namespace platform {

class Env {
 public:
  virtual ~Env() = default;

  /// Current calendar time in whole seconds.
  virtual std::time_t Now() = 0;
  /// Sets `local` to the local broken-down time of `t` (years from 1900,
  /// months 0 to 11); false, errno saying why, when it cannot.
  virtual bool LocalTime(std::time_t t, std::tm& local) = 0;
  /// Blocks the calling thread for `ms` milliseconds.
  virtual void SleepMs(int ms) = 0;
  /// Blocks for up to `ms` milliseconds, ending early once `done()` holds.
  /// `done` is re-checked, with `mutex` held, whenever `cv` is notified.
  virtual void WaitMs(Mutex& mutex, CondVar& cv, int ms, const std::function<bool()>& done)
      REQUIRES(mutex) = 0;
  /// Runs `body` on a new detached thread; false when no thread could
  /// start, errno then saying why.
  virtual bool StartDetachedThread(std::function<void()> body) = 0;
};

/// The Env in use: the real one unless another stands in for it (a
/// simulation's, a test's).
Env& CurrentEnv();

/// Makes `env` the Env in use; nullptr restores the real one. Call only while
/// no other thread uses the Env: a simulation as it starts and stops, a test.
void InstallEnv(Env* env);
/// The Env that stands in for the real one, or null.
Env* InstalledEnv();

/// Sets `local` to the local time now, as the Env in use tells it; false,
/// errno saying why, when the clock cannot be read. A caller says so: a
/// zeroed reading would name the year 1900.
bool ReadLocalTime(std::tm& local);

// For testing.

/// The Env that talks to the operating system, for fakes that forward to it.
Env& RealEnv();

/// Broken-down UTC time of `t`, for fakes whose local time is UTC.
std::tm UtcTime(std::time_t t);

}  // namespace platform

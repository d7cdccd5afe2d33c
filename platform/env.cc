#include "platform/env.h"

#include <atomic>
#include <cerrno>

#include "platform/fault.h"
#include "platform/thread.h"

namespace platform {
namespace {

class SystemEnv final : public Env {
 public:
  std::time_t Now() override { return std::time(nullptr); }

  bool LocalTime(std::time_t t, std::tm& local) override {
    // The reentrant form: print threads and the runner both read the clock.
#if defined(_WIN32)
    const errno_t error = localtime_s(&local, &t);
    // localtime_s returns its error, so it is copied to errno, where callers of LocalTime look for
    // it.
    if (error != 0) errno = error;
    return error == 0;
#else
    return localtime_r(&t, &local) != nullptr;
#endif
  }

  void SleepMs(int ms) override { SleepThread(ms); }

  void WaitMs(Mutex& mutex, CondVar& cv, int ms, const std::function<bool()>& done)
      REQUIRES(mutex) override {
    cv.WaitFor(mutex, ms, done);
  }

  bool StartDetachedThread(std::function<void()> body) override {
    return StartThread(std::move(body));
  }
};

// Never destroyed: detached threads may still reach it while static objects
// are torn down at exit.
SystemEnv& System() {
  static SystemEnv* env = new SystemEnv;
  return *env;
}

std::atomic<Env*> installed{nullptr};

}  // namespace

Env& CurrentEnv() {
  // Pairs with the release store in InstallEnv: a thread that sees the new pointer also sees the
  // object it points to fully built.
  Env* env = installed.load(std::memory_order_acquire);
  return env != nullptr ? *env : System();
}

void InstallEnv(Env* env) { installed.store(env, std::memory_order_release); }

Env* InstalledEnv() { return installed.load(std::memory_order_acquire); }

Env& RealEnv() { return System(); }

bool ReadLocalTime(std::tm& local) {
  // Asked before the Env, so a planned clock fault also hits a fake one; the hook has already set
  // errno.
  if (InjectedFault(Fault::kClock)) return false;
  Env& env = CurrentEnv();
  // Cleared so that an old error is not mistaken for this call's. If Now() gives -1 without
  // setting errno, EOVERFLOW fills in.
  errno = 0;
  const std::time_t now = env.Now();
  if (now == static_cast<std::time_t>(-1)) {
    if (errno == 0) errno = EOVERFLOW;
    return false;
  }
  return env.LocalTime(now, local);
}

std::tm UtcTime(std::time_t t) {
  std::tm utc{};
#if defined(_WIN32)
  gmtime_s(&utc, &t);
#else
  gmtime_r(&t, &utc);
#endif
  return utc;
}

}  // namespace platform

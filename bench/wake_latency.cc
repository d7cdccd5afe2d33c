// wake_latency: how long a thread waiting on a condition variable takes to
// run after a notify, on the notifier's own CPU and on another, with the
// CPUs left idle between wake-ups as on an idle machine: the figures the
// machine-like schedule of virtual time draws its wake-up latencies from.
// The threads, the lock, the wait and the sleeps are the platform's, as
// the program's are; only the pinning to a CPU is the system's own.
//
//   wake_latency [gap in ms, default 20] [wake-ups, default 300]
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/mutex.h"
#include "platform/thread.h"

namespace {

void PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The wake-ups' latencies in microseconds, sorted.
std::vector<long long> Measure(int notifierCpu, int waiterCpu, int gapMs, int wakeUps) {
  platform::Mutex lock;
  platform::CondVar changed;
  bool flag = false;
  long long sent = 0;
  std::vector<long long> latencies;
  {
    platform::JoinableThread waiter([&] {
      PinTo(waiterCpu);
      for (int i = 0; i < wakeUps; ++i) {
        platform::MutexLock hold(&lock);
        changed.WaitFor(lock, 60 * 1000, [&] {
          lock.AssertHeld();
          return flag;
        });
        latencies.push_back(platform::ElapsedMicros() - sent);
        flag = false;
      }
    });
    PinTo(notifierCpu);
    for (int i = 0; i < wakeUps; ++i) {
      platform::SleepThread(gapMs);
      {
        platform::MutexLock hold(&lock);
        flag = true;
        sent = platform::ElapsedMicros();
      }
      changed.NotifyAll();
    }
  }
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

void Report(const char* where, const std::vector<long long>& latencies) {
  const auto at = [&](double share) {
    return latencies[static_cast<size_t>(share * static_cast<double>(latencies.size() - 1))];
  };
  std::printf("%-16s p10 %4lld us, median %4lld us, p90 %4lld us\n", where, at(0.1), at(0.5),
              at(0.9));
}

}  // namespace

int main(int argc, char** argv) {
  const int gapMs = argc > 1 ? std::atoi(argv[1]) : 20;
  const int wakeUps = argc > 2 ? std::atoi(argv[2]) : 300;
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  Report("same CPU", Measure(0, 0, gapMs, wakeUps));
  if (cpus > 1) Report("another CPU", Measure(0, static_cast<int>(cpus) - 1, gapMs, wakeUps));
  return 0;
}

// wake_latency: how long a thread waiting on a condition variable takes to
// run after a notify, on the notifier's own CPU and on another, with the
// CPUs left idle between wake-ups as on an idle machine: the figures the
// machine-like schedule of virtual time draws its wake-up latencies from.
//
//   wake_latency [gap in microseconds, default 20000] [wake-ups, default 300]
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The wake-ups' latencies in microseconds, sorted.
std::vector<double> Measure(int notifierCpu, int waiterCpu, int gapUs, int wakeUps) {
  std::mutex lock;
  std::condition_variable changed;
  bool flag = false;
  Clock::time_point sent;
  std::vector<double> latencies;
  std::thread waiter([&] {
    PinTo(waiterCpu);
    for (int i = 0; i < wakeUps; ++i) {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return flag; });
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
      flag = false;
    }
  });
  PinTo(notifierCpu);
  for (int i = 0; i < wakeUps; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
    {
      std::lock_guard<std::mutex> hold(lock);
      flag = true;
      sent = Clock::now();
    }
    changed.notify_one();
  }
  waiter.join();
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

void Report(const char* where, const std::vector<double>& latencies) {
  const auto at = [&](double share) {
    return latencies[static_cast<size_t>(share * static_cast<double>(latencies.size() - 1))];
  };
  std::printf("%-16s p10 %6.1f us, median %6.1f us, p90 %6.1f us\n", where, at(0.1), at(0.5),
              at(0.9));
}

}  // namespace

int main(int argc, char** argv) {
  const int gapUs = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int wakeUps = argc > 2 ? std::atoi(argv[2]) : 300;
  const int cpus = static_cast<int>(std::thread::hardware_concurrency());
  Report("same CPU", Measure(0, 0, gapUs, wakeUps));
  if (cpus > 1) Report("another CPU", Measure(0, cpus - 1, gapUs, wakeUps));
  return 0;
}

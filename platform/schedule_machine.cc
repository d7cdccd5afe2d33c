// The machine: as a machine runs threads. Each runnable thread has a CPU and
// a clock of its own, which each of its steps moves on; the next to step is
// the one whose clock is earliest (the running thread among equals, then
// start order), and the simulation's clock waits for it unless a deadline
// comes first. A thread that starts or wakes runs only after a wake-up
// latency, so the thread that woke it goes on meanwhile.
#include <algorithm>
#include <random>

#include "platform/schedule.h"

namespace platform {
namespace virtual_time {
namespace {

// A real run's trace here takes 33 us from the stop suite's raise to its
// clear, which the simulation takes in 47 steps.
constexpr long long kStepNs = 700;

class Machine final : public ScheduleRule {
 public:
  explicit Machine(std::uint64_t seed) : random_(seed) {}

  // The first thread is running already.
  void Started(int thread, long long nowNs) override {
    ClockOf(thread) = thread == 0 ? 0 : nowNs + WakeLatency();
  }
  void Woken(int thread, long long nowNs) override { ClockOf(thread) = nowNs + WakeLatency(); }
  long long ReadyAt(int thread) const override {
    const auto index = static_cast<std::size_t>(thread);
    return index < clocks_.size() ? clocks_[index] : 0;
  }

  std::size_t Choose(int running, const std::vector<int>& runnable, std::uint64_t) override {
    std::size_t chosen = runnable.size();
    for (std::size_t i = 0; i < runnable.size(); ++i) {
      if (runnable[i] == running) chosen = i;
    }
    for (std::size_t i = 0; i < runnable.size(); ++i) {
      if (chosen == runnable.size() || ReadyAt(runnable[i]) < ReadyAt(runnable[chosen])) {
        chosen = i;
      }
    }
    return chosen;
  }

  void Stepped(int thread, long long nowNs) override { ClockOf(thread) = nowNs + kStepNs; }

 private:
  long long& ClockOf(int thread) {
    const auto index = static_cast<std::size_t>(thread);
    if (index >= clocks_.size()) clocks_.resize(index + 1, 0);
    return clocks_[index];
  }

  // How long a woken thread takes to run, in nanoseconds, as measured on
  // this project's build machine with the CPUs idle between wake-ups
  // (bench/wake_latency: a condition variable's notify to the waiter's
  // return, every 20 ms): 5 to 11 us on the waker's own CPU, 41 to 68 us on
  // another, which on an idle machine is the usual case (three times in
  // four here).
  long long WakeLatency() {
    struct Range {
      long long low;
      long long high;
    };
    constexpr Range kSameCpu{5000, 11000};
    constexpr Range kOtherCpu{41000, 68000};
    const Range range = random_() % 4 == 0 ? kSameCpu : kOtherCpu;
    return range.low + static_cast<long long>(
                           random_() % static_cast<unsigned long long>(range.high - range.low));
  }

  std::mt19937_64 random_;
  std::vector<long long> clocks_;  // by thread: when it may step next
};

}  // namespace

std::unique_ptr<ScheduleRule> NewMachine(const VirtualTimeOptions& options) {
  return std::make_unique<Machine>(options.seed);
}

}  // namespace virtual_time
}  // namespace platform

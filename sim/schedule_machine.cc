// The machine: as a machine runs threads. Each seed first draws the machine
// it models (idle, busy or overloaded, and the CPUs the program gets), then
// runs the threads as that machine would. A thread on a CPU has a clock of
// its own, which each of its steps moves on; the next to step is the one
// whose clock is earliest (the running thread among equals, then start
// order), and the simulation's clock waits for it unless a deadline comes
// first. A thread that starts or wakes runs only after a latency drawn from
// what the machine shows, so the thread that woke it goes on meanwhile; a
// sleep or a timed wait ends late by the timer's slack and a wake-up, so a
// job's pauses drift page after page. With fewer CPUs than runnable
// threads, a woken thread waits for a CPU until a thread on one waits or
// has run its time slice.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <vector>

#include "sim/schedule.h"

namespace sim {
namespace virtual_time {
namespace {

constexpr long long kNever = std::numeric_limits<long long>::max() / 4;

// Latencies in nanoseconds: most drawn evenly from a body, a share from a
// tail that runs on from the body's top, evenly in the logarithm, as the
// latencies of a loaded machine do.
struct Latency {
  long long low;
  long long high;
  int tailPercent;
  long long tailHigh;
};

// A machine as the traces of real runs on this project's build machine
// show it (scripts/calibrate.sh prints their figures beside the seeds';
// docs/machine-model.md holds its table): one run after another (idle: a CPU wakes from
// its sleep late, and the woken worker never catches the stop suite's
// window), as many side by side as there are CPUs (busy: CPUs awake, a
// wake-up now and then inside that window), and ten side by side beside a
// busy loop on every CPU (overloaded: a new thread waits milliseconds for
// a CPU, and a few sleeps end milliseconds late).
struct MachineKind {
  const char* name;
  int seedsPercent;  // of the seeds that draw it
  int cpusLow;       // the CPUs the program gets, drawn from these
  int cpusHigh;
  long long stepNs;    // a scheduling point's cost to the thread that takes it
  int sameCpuPercent;  // of wake-ups on the waker's own CPU, at once
  Latency sameCpuWake;
  Latency otherCpuWake;
  Latency start;      // a new thread's first step
  Latency timerLate;  // after a deadline: the timer's slack, then a wake-up
  Latency fileCall;   // an input opened or an output created
  long long sliceNs;  // a thread's time on a CPU while others wait for one
};

constexpr MachineKind kKinds[] = {
    {"idle",
     80,
     15,
     15,
     1340,
     3,
     {5000, 11000, 0, 0},
     {100000, 200000, 2, 400000},
     {80000, 190000, 2, 400000},
     {170000, 255000, 2, 400000},
     {75000, 120000, 3, 500000},
     3000000},
    {"busy",
     14,
     1,
     4,
     1210,
     0,
     {5000, 11000, 0, 0},
     {40000, 140000, 5, 300000},
     {30000, 130000, 3, 300000},
     {115000, 240000, 3, 600000},
     {45000, 140000, 3, 300000},
     3000000},
    {"overloaded",
     6,
     2,
     4,
     1000,
     0,
     {5000, 11000, 0, 0},
     {20000, 120000, 10, 4000000},
     {2500000, 4200000, 0, 0},
     {90000, 140000, 10, 5000000},
     {95000, 160000, 5, 250000},
     3000000},
};

class Machine final : public TimeModel {
 public:
  explicit Machine(std::uint64_t seed) : random_(seed) {
    unsigned roll = static_cast<unsigned>(random_() % 100);
    kind_ = &kKinds[0];
    for (const MachineKind& kind : kKinds) {
      kind_ = &kind;
      if (roll < static_cast<unsigned>(kind.seedsPercent)) break;
      roll -= static_cast<unsigned>(kind.seedsPercent);
    }
    cpus_ =
        kind_->cpusLow +
        static_cast<int>(random_() % static_cast<unsigned>(kind_->cpusHigh - kind_->cpusLow + 1));
  }

  // The first thread is running already; a new one starts as a woken one.
  void Started(int thread, long long nowNs) override {
    if (thread == 0) {
      Take(thread, 0);
      return;
    }
    Ready(thread, nowNs + Draw(kind_->start));
  }

  void Woken(int thread, long long nowNs, bool deadline) override {
    const bool same = static_cast<int>(random_() % 100) < kind_->sameCpuPercent;
    const long long latency =
        deadline ? Draw(kind_->timerLate) : Draw(same ? kind_->sameCpuWake : kind_->otherCpuWake);
    Ready(thread, nowNs + latency);
  }

  void Blocked(int thread, long long nowNs) override {
    State& state = StateOf(thread);
    if (!state.onCpu) return;
    state.onCpu = false;
    --busy_;
    if (!waiting_.empty()) {
      const int next = waiting_.front();
      waiting_.pop_front();
      Take(next, std::max(nowNs, StateOf(next).clock));
    }
  }

  bool Paced() const override { return true; }
  long long ReadyAt(int thread) const override {
    const std::size_t slot = static_cast<std::size_t>(thread);
    if (slot >= states_.size() || !states_[slot].known) return 0;
    return states_[slot].onCpu ? states_[slot].clock : kNever;
  }

  // The slot is the next thread's: its state is made anew when it comes.
  void Forget(int thread) override {
    const std::size_t slot = static_cast<std::size_t>(thread);
    if (slot < states_.size()) states_[slot].known = false;
  }

  void FileCalled(int thread) override { StateOf(thread).clock += Draw(kind_->fileCall); }

  // A thread that has run its slice while others wait for a CPU gives its
  // CPU to the first of them and waits at the back.
  void Stepped(int thread, long long nowNs) override {
    State& state = StateOf(thread);
    state.clock = nowNs + kind_->stepNs;
    if (waiting_.empty() || state.clock < state.sliceEnd) return;
    state.onCpu = false;
    --busy_;
    waiting_.push_back(thread);
    const int next = waiting_.front();
    waiting_.pop_front();
    Take(next, std::max(state.clock, StateOf(next).clock));
  }

  std::string Modelled() const override {
    return std::string(kind_->name) + ", " + std::to_string(cpus_) +
           (cpus_ == 1 ? " CPU" : " CPUs");
  }

 private:
  struct State {
    long long clock = 0;  // when it may step next: on a CPU, or from when it may take one
    long long sliceEnd = kNever;
    bool onCpu = false;
    bool known = false;  // the slot holds a live thread's state
  };

  // A thread's state, by its slot (the core's place for it, given again once
  // it is gone), made as it first comes: an array as long as the most
  // threads alive at once, with no lookup at a step.
  State& StateOf(int thread) {
    const std::size_t slot = static_cast<std::size_t>(thread);
    if (slot >= states_.size()) states_.resize(slot + 1);
    State& state = states_[slot];
    if (!state.known) state = State{0, kNever, false, true};
    return state;
  }

  // `thread` can run from `at`: on a CPU when one is free, else once one is.
  void Ready(int thread, long long at) {
    State& state = StateOf(thread);
    state.clock = at;
    if (state.onCpu) return;
    if (busy_ < cpus_) {
      Take(thread, at);
    } else {
      waiting_.push_back(thread);
    }
  }

  void Take(int thread, long long at) {
    State& state = StateOf(thread);
    state.onCpu = true;
    state.clock = at;
    state.sliceEnd = at + kind_->sliceNs;
    ++busy_;
  }

  long long Even(long long low, long long high) {
    if (high <= low) return low;
    return low + static_cast<long long>(random_() % static_cast<unsigned long long>(high - low));
  }

  long long Draw(const Latency& latency) {
    if (latency.tailPercent > 0 && static_cast<int>(random_() % 100) < latency.tailPercent) {
      const double share = static_cast<double>(random_() % 1000000) / 1e6;
      const double low = std::log(static_cast<double>(latency.high));
      const double high = std::log(static_cast<double>(latency.tailHigh));
      return static_cast<long long>(std::exp(low + share * (high - low)));
    }
    return Even(latency.low, latency.high);
  }

  std::mt19937_64 random_;
  const MachineKind* kind_;
  int cpus_ = 1;
  int busy_ = 0;               // CPUs a thread holds
  std::vector<State> states_;  // by slot
  std::deque<int> waiting_;    // runnable threads waiting for a CPU, first come first
};

// The running thread, unless another's clock on the machine is earlier:
// the machine decides, and this choice draws nothing of its own.
class Earliest final : public Chooser {
 public:
  explicit Earliest(const TimeModel& time) : time_(time) {}

  std::size_t Choose(int running, const std::vector<int>& runnable, std::uint64_t) override {
    std::size_t chosen = runnable.size();
    for (std::size_t i = 0; i < runnable.size(); ++i) {
      if (runnable[i] == running) chosen = i;
    }
    long long earliest = chosen == runnable.size() ? 0 : time_.ReadyAt(runnable[chosen]);
    for (std::size_t i = 0; i < runnable.size(); ++i) {
      const long long at = time_.ReadyAt(runnable[i]);
      if (chosen == runnable.size() || at < earliest) {
        chosen = i;
        earliest = at;
      }
    }
    return chosen;
  }

 private:
  const TimeModel& time_;
};

}  // namespace

ScheduleRule NewMachine(const VirtualTimeOptions& options) {
  ScheduleRule rule;
  rule.time = std::make_unique<Machine>(options.seed);
  rule.chooser = std::make_unique<Earliest>(*rule.time);
  rule.bySlot = true;  // the chooser asks the time model
  return rule;
}

}  // namespace virtual_time
}  // namespace sim

// The machine: as a machine runs threads. Each seed first draws the machine
// it models (idle, busy, overloaded or one core shared with busy loops, and
// the CPUs the program gets), then runs the threads as that machine would.
// A thread on a CPU has a clock of its own, which each of its steps moves
// on by a step's cost, drawn for each run it has on a CPU; the next to step
// is the one whose clock is earliest (the running thread among equals, then
// start order), and the simulation's clock waits for it unless a deadline
// comes first. A thread that starts or wakes runs only after a latency, so
// the thread that woke it goes on meanwhile; a sleep or a timed wait ends
// late, so a job's pauses drift page after page; a file's open and a page's
// write take their time. Every one of these is drawn from the figures of
// real runs under the machine's load (machine_fit.inc). With fewer CPUs
// than runnable threads, a woken thread waits for a CPU until a thread on
// one waits or has run its time slice.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "sim/schedule.h"
#include "sim/twister.h"

namespace sim {
namespace virtual_time {
namespace {

constexpr long long kNever = std::numeric_limits<long long>::max() / 4;

// A figure drawn as real runs gave it: one of the fitted runs' values,
// widened by a kernel of `spread` in the logarithm.
struct Fitted {
  const long long* values;
  std::size_t count;
  double spread;
};

#include "sim/machine_fit.inc"

template <std::size_t N>
constexpr Fitted Fit(const long long (&values)[N], double spread) {
  return Fitted{values, N, spread};
}

// What a machine draws, each as its load's real runs gave it.
enum Figure {
  kStep,       // a scheduling point's cost, drawn for each run on a CPU
  kWake,       // a woken thread's wait for its CPU
  kStart,      // a new thread's first step
  kSleepLate,  // a sleep's end past its deadline: the timer's slack, a wake-up
  kWaitLate,   // the same of a timed wait (a page's pause)
  kWrite,      // a page written to its file
  kFileCall,   // an input opened or an output created
  kFigures
};

// A machine under one of the loads that scripts/calibrate.sh runs real runs
// under, its figures fitted to them (scripts/machine_fit.py): one run after
// another (idle), one run a CPU side by side (busy), as many again beside a
// busy loop on every CPU (overloaded), and one CPU shared with three busy
// loops (one core).
struct MachineKind {
  const char* name;
  int seedsPercent;  // of the seeds that draw it
  int cpusLow;       // the CPUs the program gets, drawn from these
  int cpusHigh;
  Fitted figures[kFigures];
  long long sliceNs;  // a thread's time on a CPU while others wait for one
};

#define PRINTSIM_FITTED(Load)                                                                     \
  {                                                                                               \
    Fit(kFit##Load##Step, kFit##Load##StepSpread), Fit(kFit##Load##Wake, kFit##Load##WakeSpread), \
        Fit(kFit##Load##Start, kFit##Load##StartSpread),                                          \
        Fit(kFit##Load##Late, kFit##Load##LateSpread),                                            \
        Fit(kFit##Load##Pause, kFit##Load##PauseSpread),                                          \
        Fit(kFit##Load##Write, kFit##Load##WriteSpread),                                          \
        Fit(kFit##Load##Open, kFit##Load##OpenSpread)                                             \
  }

constexpr MachineKind kKinds[] = {
    {"idle", 78, 15, 15, PRINTSIM_FITTED(Idle), 3000000},
    {"busy", 12, 2, 4, PRINTSIM_FITTED(Busy), 3000000},
    {"overloaded", 6, 2, 4, PRINTSIM_FITTED(Overloaded), 3000000},
    {"one core", 4, 1, 1, PRINTSIM_FITTED(Onecore), 3000000},
};
#undef PRINTSIM_FITTED
constexpr std::size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

// The standard normal's quantiles at the midpoints of 256 equal shares: a
// kernel's draw is one of them, picked by a byte of the seed's draws.
constexpr double kNormal[256] = {
    -2.885635, -2.520502, -2.335233, -2.206575, -2.106554, -2.024014, -1.953324, -1.891229,
    -1.835672, -1.785262, -1.739020, -1.696223, -1.656324, -1.618900, -1.583615, -1.550199,
    -1.518429, -1.488122, -1.459123, -1.431302, -1.404546, -1.378760, -1.353859, -1.329771,
    -1.306430, -1.283781, -1.261771, -1.240356, -1.219495, -1.199152, -1.179294, -1.159890,
    -1.140913, -1.122338, -1.104143, -1.086306, -1.068808, -1.051631, -1.034759, -1.018177,
    -1.001870, -0.985826, -0.970031, -0.954474, -0.939145, -0.924034, -0.909130, -0.894426,
    -0.879913, -0.865583, -0.851429, -0.837443, -0.823619, -0.809950, -0.796432, -0.783057,
    -0.769821, -0.756718, -0.743744, -0.730894, -0.718164, -0.705549, -0.693045, -0.680649,
    -0.668356, -0.656164, -0.644068, -0.632066, -0.620154, -0.608330, -0.596590, -0.584932,
    -0.573352, -0.561849, -0.550420, -0.539062, -0.527774, -0.516552, -0.505395, -0.494301,
    -0.483267, -0.472291, -0.461373, -0.450509, -0.439697, -0.428937, -0.418227, -0.407564,
    -0.396947, -0.386375, -0.375846, -0.365359, -0.354911, -0.344502, -0.334130, -0.323794,
    -0.313493, -0.303225, -0.292988, -0.282782, -0.272606, -0.262457, -0.252336, -0.242241,
    -0.232170, -0.222122, -0.212097, -0.202093, -0.192110, -0.182145, -0.172199, -0.162269,
    -0.152356, -0.142457, -0.132573, -0.122701, -0.112841, -0.102993, -0.093154, -0.083324,
    -0.073503, -0.063688, -0.053879, -0.044076, -0.034277, -0.024481, -0.014688, -0.004896,
    0.004896,  0.014688,  0.024481,  0.034277,  0.044076,  0.053879,  0.063688,  0.073503,
    0.083324,  0.093154,  0.102993,  0.112841,  0.122701,  0.132573,  0.142457,  0.152356,
    0.162269,  0.172199,  0.182145,  0.192110,  0.202093,  0.212097,  0.222122,  0.232170,
    0.242241,  0.252336,  0.262457,  0.272606,  0.282782,  0.292988,  0.303225,  0.313493,
    0.323794,  0.334130,  0.344502,  0.354911,  0.365359,  0.375846,  0.386375,  0.396947,
    0.407564,  0.418227,  0.428937,  0.439697,  0.450509,  0.461373,  0.472291,  0.483267,
    0.494301,  0.505395,  0.516552,  0.527774,  0.539062,  0.550420,  0.561849,  0.573352,
    0.584932,  0.596590,  0.608330,  0.620154,  0.632066,  0.644068,  0.656164,  0.668356,
    0.680649,  0.693045,  0.705549,  0.718164,  0.730894,  0.743744,  0.756718,  0.769821,
    0.783057,  0.796432,  0.809950,  0.823619,  0.837443,  0.851429,  0.865583,  0.879913,
    0.894426,  0.909130,  0.924034,  0.939145,  0.954474,  0.970031,  0.985826,  1.001870,
    1.018177,  1.034759,  1.051631,  1.068808,  1.086306,  1.104143,  1.122338,  1.140913,
    1.159890,  1.179294,  1.199152,  1.219495,  1.240356,  1.261771,  1.283781,  1.306430,
    1.329771,  1.353859,  1.378760,  1.404546,  1.431302,  1.459123,  1.488122,  1.518429,
    1.550199,  1.583615,  1.618900,  1.656324,  1.696223,  1.739020,  1.785262,  1.835672,
    1.891229,  1.953324,  2.024014,  2.106554,  2.206575,  2.335233,  2.520502,  2.885635,
};

// Each figure's kernel as factors, e to the width times each quantile:
// worked out once, as a draw is made at every wake.
using Kernel = std::array<double, 256>;
const std::array<std::array<Kernel, kFigures>, kKindCount>& Kernels() {
  static const auto kernels = [] {
    std::array<std::array<Kernel, kFigures>, kKindCount> made{};
    for (std::size_t k = 0; k < kKindCount; ++k) {
      for (int f = 0; f < kFigures; ++f) {
        for (std::size_t i = 0; i < 256; ++i) {
          made[k][f][i] = std::exp(kKinds[k].figures[f].spread * kNormal[i]);
        }
      }
    }
    return made;
  }();
  return kernels;
}

class Machine final : public TimeModel {
 public:
  explicit Machine(std::uint64_t seed) : random_(seed) {
    unsigned roll = static_cast<unsigned>(random_() % 100);
    std::size_t drawn = 0;
    for (; drawn + 1 < kKindCount; ++drawn) {
      if (roll < static_cast<unsigned>(kKinds[drawn].seedsPercent)) break;
      roll -= static_cast<unsigned>(kKinds[drawn].seedsPercent);
    }
    kind_ = &kKinds[drawn];
    kernels_ = &Kernels()[drawn];
    cpus_ =
        kind_->cpusLow +
        static_cast<int>(random_() % static_cast<unsigned>(kind_->cpusHigh - kind_->cpusLow + 1));
  }

  // The first thread is running already; a new one starts as a woken one.
  void Started(int thread, long long nowNs) override {
    if (thread == 0) {
      Take(thread, 0);
      StateOf(thread).stepNs = Draw(kStep);
      return;
    }
    Ready(thread, nowNs + Draw(kStart));
  }

  void Woken(int thread, long long nowNs, WakeKind kind) override {
    const Figure latency = kind == WakeKind::kWoken        ? kWake
                           : kind == WakeKind::kSleepEnded ? kSleepLate
                                                           : kWaitLate;
    Ready(thread, nowNs + Draw(latency));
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

  void FileCalled(int thread) override { StateOf(thread).clock += Draw(kFileCall); }
  void FileWritten(int thread) override { StateOf(thread).clock += Draw(kWrite); }

  // A thread that has run its slice while others wait for a CPU gives its
  // CPU to the first of them and waits at the back.
  void Stepped(int thread, long long nowNs) override {
    State& state = StateOf(thread);
    state.clock = nowNs + state.stepNs;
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
    long long stepNs = 0;  // a scheduling point's cost in this run on a CPU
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
    if (!state.known) state = State{0, kNever, 0, false, true};
    return state;
  }

  // `thread` can run from `at`: on a CPU when one is free, else once one is.
  // A run begins: its steps' cost is drawn for it.
  void Ready(int thread, long long at) {
    State& state = StateOf(thread);
    state.clock = at;
    state.stepNs = Draw(kStep);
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

  // One of the fitted values, times its kernel's factor.
  long long Draw(Figure figure) {
    const Fitted& fitted = kind_->figures[figure];
    const std::uint64_t draw = random_();
    const long long value = fitted.values[(draw >> 8) % fitted.count];
    return static_cast<long long>(static_cast<double>(value) * (*kernels_)[figure][draw & 255]);
  }

  Twister64 random_;
  const MachineKind* kind_;
  const std::array<Kernel, kFigures>* kernels_;
  int cpus_ = 1;
  int busy_ = 0;               // CPUs a thread holds
  std::vector<State> states_;  // by slot
  std::deque<int> waiting_;    // runnable threads waiting for a CPU, first come first
};

}  // namespace

ScheduleRule NewMachine(const VirtualTimeOptions& options) {
  ScheduleRule rule;
  rule.time = std::make_unique<Machine>(options.seed);
  return rule;
}

}  // namespace virtual_time
}  // namespace sim

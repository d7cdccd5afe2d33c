// Priorities (probabilistic concurrency testing): the runnable thread of
// highest priority runs; each thread draws a random one as it starts, and at
// a few random choices the running thread drops below every other, which
// finds a bug of depth d with a probability that depends on d, not on the
// run's length.
#include <unordered_map>

#include "sim/schedule.h"
#include "sim/twister.h"

namespace sim {
namespace virtual_time {
namespace {

class Priorities final : public Chooser {
 public:
  explicit Priorities(const VirtualTimeOptions& options)
      : random_(options.seed), changes_(options.priorityChanges) {
    const long long span = options.changeSpan > 0 ? options.changeSpan : 1;
    for (int i = 0; i < changes_; ++i) {
      changePoints_.push_back(1 + random_() % static_cast<unsigned long long>(span));
    }
  }

  // Above the lowest ones that the change points hand out, random among the
  // others.
  void Started(int thread) override {
    PriorityOf(thread) = static_cast<unsigned long long>(changes_) + 1 + random_() % (1ULL << 62);
  }

  void Forget(int thread) override { priorities_.erase(thread); }

  std::size_t Choose(int running, const std::vector<int>& runnable, std::uint64_t choice) override {
    for (std::uint64_t point : changePoints_) {
      if (point == choice) PriorityOf(running) = nextLow_++;
    }
    std::size_t chosen = 0;
    for (std::size_t i = 1; i < runnable.size(); ++i) {
      if (PriorityOf(runnable[i]) > PriorityOf(runnable[chosen])) chosen = i;
    }
    return chosen;
  }

 private:
  unsigned long long& PriorityOf(int thread) { return priorities_[thread]; }

  Twister64 random_;
  int changes_;
  std::vector<std::uint64_t> changePoints_;  // the choices where the running thread drops
  std::unordered_map<int, unsigned long long> priorities_;  // by thread, while it lives
  unsigned long long nextLow_ = 0;                          // below every random one
};

}  // namespace

std::unique_ptr<Chooser> NewPriorities(const VirtualTimeOptions& options) {
  return std::make_unique<Priorities>(options);
}

}  // namespace virtual_time
}  // namespace sim

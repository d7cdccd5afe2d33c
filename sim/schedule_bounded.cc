// The bounded schedule: no randomness. The running thread goes on while it
// can, else the next in turn (start order, round), except at the choices a
// list of deviations names, where the turn passes over some threads: a
// search of every list within a few deviations reaches every schedule that
// differs from this one at those few choices (delay bounding).
#include "sim/schedule.h"

namespace sim {
namespace virtual_time {
namespace {

class Bounded final : public Chooser {
 public:
  explicit Bounded(std::vector<Deviation> deviations) : deviations_(std::move(deviations)) {}

  std::size_t Choose(int running, const std::vector<int>& runnable, std::uint64_t choice) override {
    // The turn starts at the running thread, or at the first after it.
    std::size_t first = 0;
    while (first < runnable.size() && runnable[first] < running) ++first;
    if (first == runnable.size()) first = 0;
    std::size_t skip = 0;
    if (next_ < deviations_.size() && deviations_[next_].choice == choice) {
      skip = static_cast<std::size_t>(deviations_[next_++].skip);
    }
    return (first + skip) % runnable.size();
  }

 private:
  std::vector<Deviation> deviations_;  // in order of choice
  std::size_t next_ = 0;               // the first still to come
};

}  // namespace

std::unique_ptr<Chooser> NewBounded(const VirtualTimeOptions& options) {
  return std::make_unique<Bounded>(options.deviations);
}

}  // namespace virtual_time
}  // namespace sim

// The random walk: every runnable thread is as likely at every choice.

#include "sim/schedule.h"
#include "sim/twister.h"

namespace sim {
namespace virtual_time {
namespace {

class RandomWalk final : public Chooser {
 public:
  explicit RandomWalk(std::uint64_t seed) : random_(seed) {}

  std::size_t Choose(int, const std::vector<int>& runnable, std::uint64_t) override {
    return static_cast<std::size_t>(random_() % runnable.size());
  }

 private:
  Twister64 random_;
};

}  // namespace

std::unique_ptr<Chooser> NewRandomWalk(const VirtualTimeOptions& options) {
  return std::make_unique<RandomWalk>(options.seed);
}

}  // namespace virtual_time
}  // namespace sim

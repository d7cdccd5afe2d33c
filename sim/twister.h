// The Mersenne Twister of std::mt19937_64, each number worked out as it is
// asked for. A seed's run draws a few dozen numbers; the standard engine
// seeds all 312 words of its state and twists them all at the first draw,
// which cost a whole-run seed more than its draws. The numbers are the
// standard engine's of the same seed, in the same order: a seed's run is
// the same either way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace sim {

class Twister64 {
 public:
  using result_type = std::uint64_t;

  explicit Twister64(std::uint64_t seed) { state_[0] = seed; }

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

  result_type operator()() {
    // The standard engine twists word i from words i + 1 and i + 156 as
    // they stand when it comes to i, in order: words before i twisted
    // already, the rest not. Twisting each word as its number is asked
    // reads them in the same state.
    const std::size_t next = at_ + 1 == kWords ? 0 : at_ + 1;
    const std::size_t shifted = at_ + kShift < kWords ? at_ + kShift : at_ + kShift - kWords;
    Seeded(next);
    Seeded(shifted);
    const std::uint64_t y = (state_[at_] & kUpper) | (state_[next] & kLower);
    state_[at_] = state_[shifted] ^ (y >> 1) ^ ((y & 1) != 0 ? kMatrix : 0);
    std::uint64_t z = state_[at_];
    at_ = next;
    z ^= (z >> 29) & 0x5555555555555555ULL;
    z ^= (z << 17) & 0x71d67fffeda60000ULL;
    z ^= (z << 37) & 0xfff7eee000000000ULL;
    z ^= z >> 43;
    return z;
  }

 private:
  static constexpr std::size_t kWords = 312;
  static constexpr std::size_t kShift = 156;
  static constexpr std::uint64_t kMatrix = 0xb5026f5aa96619e9ULL;
  static constexpr std::uint64_t kUpper = ~std::uint64_t{0} << 31;
  static constexpr std::uint64_t kLower = ~kUpper;

  // Word `i` of the seeded state made, with every word before it.
  void Seeded(std::size_t i) {
    for (; seeded_ <= i; ++seeded_) {
      const std::uint64_t before = state_[seeded_ - 1];
      state_[seeded_] = 6364136223846793005ULL * (before ^ (before >> 62)) + seeded_;
    }
  }

  std::array<std::uint64_t, kWords> state_{};
  std::size_t seeded_ = 1;  // words of the seeded state made so far
  std::size_t at_ = 0;      // the next word to twist and give
};

}  // namespace sim

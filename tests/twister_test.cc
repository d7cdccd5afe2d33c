#include "sim/twister.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// The numbers are the standard engine's, seed for seed, through more than
// one round of its state's 312 words: a seed's run depends on each of them.
TEST(TwisterTest, GivesTheStandardEnginesNumbersOfTheSameSeed) {
  for (const std::uint64_t seed :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{97}, std::uint64_t{5489},
        std::uint64_t{0xffffffffffffffffULL}, std::uint64_t{0x8000000000000000ULL}}) {
    std::mt19937_64 standard(seed);
    sim::Twister64 twister(seed);
    for (int draw = 0; draw < 1000; ++draw) {
      ASSERT_EQ(twister(), standard()) << "seed " << seed << ", draw " << draw;
    }
  }
}

}  // namespace

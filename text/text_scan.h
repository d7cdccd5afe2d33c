// Counts a text's printer lines and ink in one pass over 64-byte blocks,
// without splitting it into lines: the same counts as reading it with
// LineReader and summing PrintedForm of each line, at close to the speed of
// reading the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

/// The number of bits set. Spelled out because the builtin is a library
/// call on processors without a population-count instruction.
inline int CountSetBits(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555;
  bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((bits * 0x0101010101010101) >> 56);
}

class TextScan {
 public:
  /// Counts with the fastest kernel this processor runs.
  TextScan();

  /// Counts the next `size` bytes of the text.
  void Feed(const char* data, size_t size);
  /// Ends the text: a last line without a newline is a line too.
  void Finish();

  std::int64_t lines() const { return counts_.lines; }
  std::int64_t ink() const { return counts_.ink; }

  /// The counts so far and where the text stands in its current line.
  struct Counts {
    int column = 0;  // position in its line of the next byte, 0 to 253
    std::int64_t lines = 0;
    std::int64_t ink = 0;
  };

  // For testing and benchmarks.

  /// The block kernels: the portable one, which every build has and which is
  /// the reference, and one for x86-64 processors with AVX2.
  enum class Kernel { kPortable, kAvx2 };
  explicit TextScan(Kernel kernel);
  /// True when this build and this processor can run the AVX2 kernel.
  static bool Avx2Available();
  /// What a processor has of the instructions the AVX2 kernel uses.
  struct ProcessorFeatures {
    bool avx2 = false;
    bool bmi = false;
    bool bmi2 = false;
    bool popcnt = false;
    bool lzcnt = false;
  };
  /// This processor's, as it tells them (none where the build has no AVX2
  /// kernel).
  static ProcessorFeatures FeaturesOfThisProcessor();
  /// Whether a processor with `features` runs the AVX2 kernel: only with
  /// every one of them, since one it lacks is an illegal instruction or,
  /// for LZCNT, another instruction with other answers.
  static bool RunsAvx2Kernel(const ProcessorFeatures& features);

 private:
  Kernel kernel_;
  Counts counts_;
};

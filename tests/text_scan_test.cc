#include "text/text_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Counts {
  std::int64_t lines = 0;
  std::int64_t ink = 0;
};

// The rules of a line, written plainly: a line is at most 254 bytes, ending
// just after a newline or at the end of the text; the bytes at positions 0
// to 29 that are not spaces take ink.
Counts Model(const std::string& text) {
  Counts counts;
  size_t at = 0;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    size_t end = newline == std::string::npos ? text.size() : newline + 1;
    end = std::min(end, at + 254);
    ++counts.lines;
    for (size_t i = at; i < std::min(end, at + 30); ++i) counts.ink += text[i] != ' ';
    at = end;
  }
  return counts;
}

// Scans `text` fed in pieces of `piece` bytes.
Counts Scan(TextScan::Kernel kernel, const std::string& text, size_t piece) {
  TextScan scan(kernel);
  for (size_t at = 0; at < text.size(); at += piece) {
    scan.Feed(text.data() + at, std::min(piece, text.size() - at));
  }
  scan.Finish();
  return Counts{scan.lines(), scan.ink()};
}

std::vector<TextScan::Kernel> Kernels() {
  std::vector<TextScan::Kernel> kernels = {TextScan::Kernel::kPortable};
  if (TextScan::Avx2Available()) kernels.push_back(TextScan::Kernel::kAvx2);
  return kernels;
}

// Texts of short and long lines, runs of spaces and newlines, every
// alignment of a line's end to a block, fed whole and in odd pieces.
TEST(TextScanTest, EveryKernelCountsAsTheRulesSay) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
      const int kind = static_cast<int>(random() % 6);
      const size_t length = kind == 0 ? random() % 600 : random() % 70;
      const char fill = " a\n\t"[random() % 4];
      text += kind == 1 ? std::string(length, fill) : std::string(length, 'x');
      if (random() % 3 != 0) text += '\n';
      if (random() % 4 == 0) text += ' ';
    }
    const Counts want = Model(text);
    for (TextScan::Kernel kernel : Kernels()) {
      for (size_t piece : {text.size() + 1, size_t{1}, size_t{63}, size_t{64}, size_t{100}}) {
        const Counts got = Scan(kernel, text, piece);
        ASSERT_EQ(got.lines, want.lines) << "round " << round << ", piece " << piece;
        ASSERT_EQ(got.ink, want.ink) << "round " << round << ", piece " << piece;
      }
    }
  }
}

TEST(TextScanTest, EdgesOfTheLineRules) {
  const struct {
    const char* name;
    std::string text;
    Counts counts;
  } cases[] = {
      {"empty", "", {0, 0}},
      {"no final newline", "ab cd\n\nxyz", {3, 9}},
      {"29 bytes and a newline", std::string(29, 'a') + "\n", {1, 30}},
      {"30 bytes and a newline", std::string(30, 'a') + "\n", {1, 30}},
      {"a 254-byte line", std::string(254, 'a'), {1, 30}},
      {"254 bytes and a newline", std::string(254, 'a') + "\n", {2, 31}},
      {"255 bytes", std::string(255, 'a'), {2, 31}},
      {"spaces only", std::string(40, ' ') + "\n", {1, 0}},
  };
  for (const auto& test : cases) {
    for (TextScan::Kernel kernel : Kernels()) {
      const Counts got = Scan(kernel, test.text, 64);
      EXPECT_EQ(got.lines, test.counts.lines) << test.name;
      EXPECT_EQ(got.ink, test.counts.ink) << test.name;
    }
  }
}

// The AVX2 kernel runs only where every instruction it uses is there: a
// processor without one would die of it, or count otherwise.
TEST(TextScanTest, TheAvx2KernelIsChosenOnlyWithEveryInstructionItUses) {
  using Features = TextScan::ProcessorFeatures;
  const Features all{true, true, true, true, true};
  EXPECT_TRUE(TextScan::RunsAvx2Kernel(all));
  for (bool Features::*lacking :
       {&Features::avx2, &Features::bmi, &Features::bmi2, &Features::popcnt, &Features::lzcnt}) {
    Features without = all;
    without.*lacking = false;
    EXPECT_FALSE(TextScan::RunsAvx2Kernel(without));
  }
  EXPECT_FALSE(TextScan::RunsAvx2Kernel(Features{}));
}

#if defined(__linux__) && defined(__x86_64__)
// What the processor tells the program is what it tells the system: the
// flags /proc/cpuinfo lists (lzcnt as "abm", bmi as "bmi1").
TEST(TextScanTest, TheFeaturesReadAreTheOnesTheSystemLists) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
  }
  ASSERT_EQ(line.rfind("flags", 0), 0u) << "no flags in /proc/cpuinfo";
  line += " ";
  auto listed = [&line](const char* flag) {
    return line.find(" " + std::string(flag) + " ") != std::string::npos;
  };
  const TextScan::ProcessorFeatures read = TextScan::FeaturesOfThisProcessor();
  EXPECT_EQ(read.avx2, listed("avx2"));
  EXPECT_EQ(read.bmi, listed("bmi1"));
  EXPECT_EQ(read.bmi2, listed("bmi2"));
  EXPECT_EQ(read.popcnt, listed("popcnt"));
  EXPECT_EQ(read.lzcnt, listed("abm"));
  EXPECT_EQ(TextScan::Avx2Available(), TextScan::RunsAvx2Kernel(read));
}
#endif

}  // namespace

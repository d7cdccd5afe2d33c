#include "text/text_scan.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "text/line_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define PRINTSIM_HAS_AVX2_KERNEL 1
#endif

// A block is handled with one bit per byte. Its newline bits count the lines
// that end in it; bytes within 30 after a newline are at positions 0 to 29
// of their line and count for ink unless they are spaces. The bytes before
// the block's first newline continue the line of the block before, whose
// position `column` carries over; only they can reach the 254-byte limit at
// which a line ends without a newline, since a block is shorter than a line.

namespace {

constexpr int kBlockBytes = 64;

struct BlockBits {
  std::uint64_t newlines;
  std::uint64_t spaces;
};

// Bits 0 to count - 1, for any count. Without branches: the counts come
// from the data, and a mispredicted branch costs more than the block.
inline std::uint64_t LowBitsPortably(int count) {
  const int clamped = std::min(std::max(count, 0), kBlockBytes - 1);
  const std::uint64_t below = (std::uint64_t{1} << clamped) - 1;
  return count >= kBlockBytes ? ~std::uint64_t{0} : below;
}

// Requires: 64 readable bytes at `data`.
inline BlockBits ScanBlockPortably(const char* data) {
  BlockBits bits{0, 0};
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i space = _mm_set1_epi8(' ');
  for (std::ptrdiff_t part = 0; part < kBlockBytes / 16; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
    const auto isNewline =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
    const auto isSpace =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
    bits.newlines |= std::uint64_t{isNewline} << (16 * part);
    bits.spaces |= std::uint64_t{isSpace} << (16 * part);
  }
#else
  for (int i = 0; i < kBlockBytes; ++i) {
    bits.newlines |= std::uint64_t{data[i] == '\n'} << i;
    bits.spaces |= std::uint64_t{data[i] == ' '} << i;
  }
#endif
  return bits;
}

// The bytes 1 to 30 places after any newline bit.
std::uint64_t AfterNewlines(std::uint64_t newlines) {
  std::uint64_t bits = newlines << 1;  // 1 after
  bits |= bits << 1;                   // 1 to 2
  bits |= bits << 2;                   // 1 to 4
  bits |= bits << 4;                   // 1 to 8
  bits |= bits << 8;                   // 1 to 16
  bits |= bits << 14;                  // 1 to 30
  static_assert(kPrintWidth == 30, "the spread covers the printed width");
  return bits;
}

// The instructions a kernel uses: the portable ones, or AVX2 with the bit
// instructions that come with it, picked at run time.
struct PortableKernel {
  static BlockBits ScanBlock(const char* data) { return ScanBlockPortably(data); }
  static int CountBits(std::uint64_t bits) { return CountSetBits(bits); }
  static std::uint64_t LowBits(int count) { return LowBitsPortably(count); }
  static int TrailingZeros(std::uint64_t bits) { return bits != 0 ? __builtin_ctzll(bits) : 64; }
  static int LeadingZeros(std::uint64_t bits) { return __builtin_clzll(bits); }  // bits != 0
};

#if defined(PRINTSIM_HAS_AVX2_KERNEL)
#define PRINTSIM_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))
struct Avx2Kernel {
  PRINTSIM_AVX2 static BlockBits ScanBlock(const char* data) {
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    auto bits = [](__m256i a, __m256i b) PRINTSIM_AVX2 {
      return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(a))} |
             std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(b))} << 32;
    };
    return BlockBits{
        bits(_mm256_cmpeq_epi8(low, newline), _mm256_cmpeq_epi8(high, newline)),
        bits(_mm256_cmpeq_epi8(low, space), _mm256_cmpeq_epi8(high, space)),
    };
  }
  PRINTSIM_AVX2 static int CountBits(std::uint64_t bits) {
    return static_cast<int>(_mm_popcnt_u64(bits));
  }
  PRINTSIM_AVX2 static int TrailingZeros(std::uint64_t bits) {
    return static_cast<int>(_tzcnt_u64(bits));
  }
  PRINTSIM_AVX2 static int LeadingZeros(std::uint64_t bits) {
    return static_cast<int>(_lzcnt_u64(bits));
  }
  // BZHI keeps every bit from 64 on.
  PRINTSIM_AVX2 static std::uint64_t LowBits(int count) {
    return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(std::max(count, 0)));
  }
};
#endif

// Counts one block of `size` bytes, 1 to 64.
template <typename Kernel>
__attribute__((always_inline)) inline void CountBlock(const char* data, int size,
                                                      TextScan::Counts& counts) {
  BlockBits bits;
  if (size == kBlockBytes) {
    bits = Kernel::ScanBlock(data);
  } else {
    char padded[kBlockBytes] = {};
    std::memcpy(padded, data, static_cast<size_t>(size));
    bits = Kernel::ScanBlock(padded);
  }
  const std::uint64_t valid = Kernel::LowBits(size);
  const std::uint64_t newlines = bits.newlines & valid;

  // The leading bytes, up to and including the first newline, continue the
  // current line; it ends at 254 bytes if no newline comes first. Written
  // without branches on the data: whether a block holds a newline is as good
  // as random.
  const bool hasNewline = newlines != 0;
  const int firstAt = Kernel::TrailingZeros(newlines);  // 64 without a newline
  const int first = std::min(firstAt, size);
  const int leading = std::min(firstAt + 1, size);
  const int newLineAt = kLineBytes - counts.column;
  const bool lineFills = newLineAt <= first;
  std::uint64_t inked = Kernel::LowBits(std::min(kPrintWidth - counts.column, leading));
  if (lineFills) {
    inked |=
        Kernel::LowBits(std::min(newLineAt + kPrintWidth, leading)) & ~Kernel::LowBits(newLineAt);
  }
  inked |= AfterNewlines(newlines) & valid;

  const int last = kBlockBytes - 1 - Kernel::LeadingZeros(newlines | 1);
  const int continued = counts.column + size - (lineFills ? kLineBytes : 0);
  const int afterLast = size - 1 - last;
  counts.column = continued + ((afterLast - continued) & -static_cast<int>(hasNewline));
  counts.lines += Kernel::CountBits(newlines) + (lineFills ? 1 : 0);
  counts.ink += Kernel::CountBits(inked & ~bits.spaces);
}

// Counted in a local: the bytes read may alias the counts' home, which would
// keep them in memory between blocks.
template <typename Kernel>
__attribute__((always_inline)) inline void FeedBlocks(const char* data, size_t size,
                                                      TextScan::Counts& home) {
  TextScan::Counts counts = home;
  size_t at = 0;
  for (; at + kBlockBytes <= size; at += kBlockBytes) {
    CountBlock<Kernel>(data + at, kBlockBytes, counts);
  }
  if (at < size) CountBlock<Kernel>(data + at, static_cast<int>(size - at), counts);
  home = counts;
}

void FeedPortably(const char* data, size_t size, TextScan::Counts& counts) {
  FeedBlocks<PortableKernel>(data, size, counts);
}

#if defined(PRINTSIM_HAS_AVX2_KERNEL)
PRINTSIM_AVX2 void FeedWithAvx2(const char* data, size_t size, TextScan::Counts& counts) {
  FeedBlocks<Avx2Kernel>(data, size, counts);
}
#endif

}  // namespace

#if defined(PRINTSIM_HAS_AVX2_KERNEL)
namespace {

// LZCNT, which the kernel's target names too, is told by the extended
// leaf's ECX bit 5 (ABM): not every compiler's __builtin_cpu_supports
// knows it by name, and a processor without it reads the instruction as
// BSR, with other answers.
bool LzcntAvailable() {
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  return __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & (1u << 5)) != 0;
}

}  // namespace
#endif

TextScan::ProcessorFeatures TextScan::FeaturesOfThisProcessor() {
  ProcessorFeatures features;
#if defined(PRINTSIM_HAS_AVX2_KERNEL)
  // Every instruction set the kernel's target names.
  features.avx2 = __builtin_cpu_supports("avx2") != 0;
  features.bmi = __builtin_cpu_supports("bmi") != 0;
  features.bmi2 = __builtin_cpu_supports("bmi2") != 0;
  features.popcnt = __builtin_cpu_supports("popcnt") != 0;
  features.lzcnt = LzcntAvailable();
#endif
  return features;
}

bool TextScan::RunsAvx2Kernel(const ProcessorFeatures& features) {
  return features.avx2 && features.bmi && features.bmi2 && features.popcnt && features.lzcnt;
}

bool TextScan::Avx2Available() {
#if defined(PRINTSIM_HAS_AVX2_KERNEL)
  static const bool available = RunsAvx2Kernel(FeaturesOfThisProcessor());
  return available;
#else
  return false;
#endif
}

TextScan::TextScan() : TextScan(Avx2Available() ? Kernel::kAvx2 : Kernel::kPortable) {}

TextScan::TextScan(Kernel kernel) : kernel_(kernel) {}

void TextScan::Feed(const char* data, size_t size) {
#if defined(PRINTSIM_HAS_AVX2_KERNEL)
  if (kernel_ == Kernel::kAvx2) {
    FeedWithAvx2(data, size, counts_);
    return;
  }
#endif
  FeedPortably(data, size, counts_);
}

void TextScan::Finish() {
  if (counts_.column > 0) ++counts_.lines;
  counts_.column = 0;
}

// The block digest is XXH64 with seed 0, byte for byte: a digest that mixes
// otherwise could tell a changed block as unchanged more often than the
// hash's own odds. The values are the reference's (`xxhsum -H1`), for every
// path through it: the tail bytes one at a time, four, eight, and the
// 32-byte stripes with each kind of tail.
#include "text/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Bytes that differ from each of their neighbours: (31 i + 17) mod 256.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 17) % 256);
  return bytes;
}

TEST(DigestTest, IsXxh64OfEveryLength) {
  const struct {
    std::size_t size;
    std::uint64_t digest;
  } cases[] = {
      {0, 0xef46db3751d8e999},  {1, 0xad10cd9780ac4ff7},   {3, 0x647841b2cb59b37b},
      {4, 0x7eb3fd11e6bb5199},  {7, 0xb86a7ea48db0a7d9},   {8, 0x54f3dcf28badcb29},
      {12, 0xa6e55a6d4eb4554b}, {31, 0xdef11a149fd0a622},  {32, 0xf4b4a521d06d7ece},
      {33, 0x13cc087ab6a8c567}, {39, 0xbf8e6e86a47004b8},  {63, 0x9ba876b5fab23bec},
      {64, 0xe0d1e30e36173940}, {100, 0x78fe464b2559d761}, {65536, 0x7b480e32fec69848},
  };
  for (const auto& c : cases) {
    const std::string bytes = Pattern(c.size);
    EXPECT_EQ(Digest(bytes.data(), bytes.size()), c.digest) << c.size << " bytes";
  }
  EXPECT_EQ(Digest("abc", 3), 0x44bc2cf5ad770999u);
}

}  // namespace

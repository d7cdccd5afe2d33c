/*
 * Folds a block of bytes into one 64-bit number and keeps no state between calls. From 32 bytes
 * up, four independent lanes take the input and are then merged; a shorter block starts from a
 * constant. Both paths add the size, take in the tail in ever smaller steps and finish with a last
 * mix.
 */
#include "text/digest.h"

#include <cstring>

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4F;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5;

// `bits` must lie in 1 to 63: at 0 the right shift would be by 64, which is undefined.
std::uint64_t RotateLeft(std::uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

// Little-endian loads through memcpy: any alignment, no aliasing.
std::uint64_t Load64(const char* at) {
  std::uint64_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

std::uint32_t Load32(const char* at) {
  std::uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t input) {
  lane += input * kPrime2;
  return RotateLeft(lane, 31) * kPrime1;
}

std::uint64_t MergeRound(std::uint64_t digest, std::uint64_t lane) {
  digest ^= Round(0, lane);
  return digest * kPrime1 + kPrime4;
}

}  // namespace

std::uint64_t Digest(const char* data, std::size_t size) {
  const char* at = data;
  const char* const end = data + size;
  std::uint64_t digest = 0;
  if (size >= 32) {
    std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    // Formed only when `size` is at least 32, so it never points before `data`.
    const char* const lastStripe = end - 32;
    do {
      for (std::size_t i = 0; i < 4; ++i) lanes[i] = Round(lanes[i], Load64(at + 8 * i));
      at += 32;
    } while (at <= lastStripe);
    digest = RotateLeft(lanes[0], 1) + RotateLeft(lanes[1], 7) + RotateLeft(lanes[2], 12) +
             RotateLeft(lanes[3], 18);
    for (const std::uint64_t lane : lanes) digest = MergeRound(digest, lane);
  } else {
    digest = kPrime5;
  }
  digest += static_cast<std::uint64_t>(size);
  // At most 31 bytes remain: of 45, one stripe took 32, then go 8, 4 and 1.
  for (; at + 8 <= end; at += 8) {
    digest ^= Round(0, Load64(at));
    digest = RotateLeft(digest, 27) * kPrime1 + kPrime4;
  }
  if (at + 4 <= end) {
    digest ^= static_cast<std::uint64_t>(Load32(at)) * kPrime1;
    digest = RotateLeft(digest, 23) * kPrime2 + kPrime3;
    at += 4;
  }
  for (; at < end; ++at) {
    // Unsigned first, or a byte from 0x80 up would sign-extend where char is signed.
    digest ^= static_cast<std::uint64_t>(static_cast<unsigned char>(*at)) * kPrime5;
    digest = RotateLeft(digest, 11) * kPrime1;
  }
  // Multiplying carries bits only upwards; the shifts bring high ones back down.
  digest ^= digest >> 33;
  digest *= kPrime2;
  digest ^= digest >> 29;
  digest *= kPrime3;
  digest ^= digest >> 32;
  return digest;
}

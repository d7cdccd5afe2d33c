// A 64-bit digest of a block of bytes, to tell whether a text read again is
// the text that was read before: XXH64's mixing, four lanes of eight bytes
// at a time, at several bytes a cycle.
#pragma once

#include <cstddef>
#include <cstdint>

/// The digest of the `size` bytes at `data`. Equal texts give equal
/// digests; texts that differ, in any byte, in their length or in their
/// order, give equal ones with a chance of about 2^-64.
std::uint64_t Digest(const char* data, std::size_t size);

/*
 * Decodes UTF-8 one character at a time and adds up the columns the characters fill, without
 * rejecting malformed bytes.
 */
#include "platform/encoding.h"

namespace platform {

std::size_t Utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Needs `at` below text.size(). A character cut off by the end still reports its full length, and
// its code is built from the bytes present.
std::uint32_t Utf8CodeAt(const std::string& text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = Utf8Length(lead);
  // Keeps the lead's payload bits. For 가 (EA B0 80) the length is 3 and the mask 0x0F, leaving
  // 0xA; the loop then makes 0x2B0 and 0xAC00.
  std::uint32_t code = lead < 0x80 ? lead : lead & (0x3Fu >> (length - 1));
  for (std::size_t k = 1; k < length && at + k < text.size(); ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
  }
  return code;
}

bool IsWide(std::uint32_t code) {
  return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
         (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
         (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
}

std::size_t DisplayColumns(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    columns += IsWide(Utf8CodeAt(text, i, length)) ? 2 : 1;
    // May step past the end on a truncated character, which the `<` test tolerates.
    i += length;
  }
  return columns;
}

}  // namespace platform

// The program's texts in UTF-8, for files that must be UTF-8 whatever the
// console's code page (a trace, a picture): on Linux they are UTF-8 already;
// on Windows they are code page 949 and are converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

/// `text`, in the program's code page, as UTF-8; bytes that are no
/// character of it become U+FFFD or are kept for the caller to replace.
std::string ProgramTextToUtf8(const std::string& text);

/// The bytes of the UTF-8 character that `lead` begins, 1 to 4, by its lead
/// alone: a walk over any bytes moves on.
std::size_t Utf8Length(unsigned char lead);
/// The code point of the UTF-8 character at `at` of `text`, and its length
/// in `length`.
std::uint32_t Utf8CodeAt(const std::string& text, std::size_t at, std::size_t& length);
/// True for a character a terminal or a monospace text shows two columns
/// wide (Hangul, CJK, full-width forms).
bool IsWide(std::uint32_t code);
/// The columns UTF-8 `text` takes on a terminal or in a picture's label.
std::size_t DisplayColumns(const std::string& text);

}  // namespace platform

/*
 * Turns arbitrary bytes into text that a JSON or XML parser accepts. Both string escapers first
 * pass their input through the UTF-8 repair, then walk the result byte by byte, so bytes of 0x80
 * and up can be copied without a further check. Only ValidUtf8 converts from the program's
 * encoding; the others take their input as UTF-8 already. No state is kept between calls.
 */
#include "trace/escape.h"

#include <cmath>
#include <cstdio>

#include "platform/encoding.h"

namespace trace {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 character at `at`, or 0.
size_t CharacterAt(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only start overlong forms of ASCII, so they fall through to 0, as do stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte alone rules out overlong forms: E0 9F BF would spell U+07FF, which fits in
    // two bytes.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 8F BF BF is U+10FFFF, the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below: a character cut off by the end of the text counts as malformed.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string ValidUtf8(const std::string& text) {
  return WellFormedUtf8(platform::ProgramTextToUtf8(text));
}

std::string WellFormedUtf8(const std::string& utf8) {
  std::string valid;
  valid.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const size_t length = CharacterAt(utf8, at);
    if (length == 0) {
      valid += kReplacement;
      // Only one byte is skipped, so a good character right after a broken one survives: E2 82 41
      // gives two replacements, then "A".
      ++at;
    } else {
      valid.append(utf8, at, length);
      at += length;
    }
  }
  return valid;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (char c : WellFormedUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string XmlText(const std::string& text) {
  // The two noncharacters U+FFFE and U+FFFF are valid UTF-8 but no XML
  // character: EF BF BE and EF BF BF.
  constexpr char kNoncharacterLead[] = "\xEF\xBF";
  const std::string valid = WellFormedUtf8(text);
  std::string xml;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    const auto byte = static_cast<unsigned char>(c);
    // U+FFFD itself begins with EF BF, so the third byte decides.
    if (valid.compare(i, 2, kNoncharacterLead) == 0 && i + 2 < valid.size() &&
        (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
      xml += kReplacement;
      i += 2;
      continue;
    }
    switch (c) {
      case '&':
        xml += "&amp;";
        break;
      case '<':
        xml += "&lt;";
        break;
      case '>':
        xml += "&gt;";
        break;
      case '"':
        xml += "&quot;";
        break;
      case '\'':
        xml += "&apos;";
        break;
      // A parser would turn a raw newline inside an attribute into a space; the reference
      // survives.
      case '\n':
        xml += "&#10;";
        break;
      default:
        if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F) {
          xml += kReplacement;
        } else {
          xml += c;
        }
    }
  }
  return xml;
}

std::string JsonNumber(double value) {
  char number[32];
  // Below 1e15 "%.0f" writes at most 15 digits and a sign; 1e15 itself takes the other branch and
  // becomes "1e+15".
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(number, sizeof number, "%.0f", value);
  } else if (std::isfinite(value)) {
    std::snprintf(number, sizeof number, "%.6g", value);
  } else {
    // JSON has no literal for NaN or infinity.
    return "null";
  }
  return number;
}

}  // namespace trace

// Texts as a trace and a picture take them: valid UTF-8, then escaped for
// JSON or for XML. Whatever a file name holds (quotes, angle brackets,
// ampersands, line ends, bytes of no character) comes out well-formed.
#pragma once

#include <string>

namespace trace {

/// `text` (the program's own, in its code page) as valid UTF-8: every byte
/// that starts no well-formed character becomes U+FFFD. A recording holds
/// its texts so converted, once, as they come; the picture's and the
/// trace's own (an ellipsis, a dash) are UTF-8 from the start.
std::string ValidUtf8(const std::string& text);

/// `utf8` with every byte that starts no well-formed character made U+FFFD.
std::string WellFormedUtf8(const std::string& utf8);

/// A JSON string literal of UTF-8 text (made well-formed), quotes included.
std::string JsonString(const std::string& text);

/// UTF-8 text (made well-formed) for XML content or a quoted attribute;
/// characters XML 1.0 forbids
/// (control characters but tab and line ends, the noncharacters U+FFFE and
/// U+FFFF) become U+FFFD.
std::string XmlText(const std::string& text);

/// A number as JSON writes it: whole numbers without a fraction.
std::string JsonNumber(double value);

}  // namespace trace

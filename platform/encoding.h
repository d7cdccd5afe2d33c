// The program's texts in UTF-8, for files that must be UTF-8 whatever the
// console's code page (a trace, a picture): on Linux they are UTF-8 already;
// on Windows they are code page 949 and are converted.
#pragma once

#include <string>

namespace platform {

/// `text`, in the program's code page, as UTF-8; bytes that are no
/// character of it become U+FFFD or are kept for the caller to replace.
std::string ProgramTextToUtf8(const std::string& text);

}  // namespace platform

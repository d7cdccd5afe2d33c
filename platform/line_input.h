// Reading commands one line at a time from standard input: with line editing
// and a history on a Linux terminal (libedit), plainly from a pipe, a file or
// the Windows console, which edits its own lines.
#pragma once

#include <string>

namespace platform {

/// True when standard input is a terminal (a console on Windows).
bool StandardInputIsTerminal();

enum class LineRead {
  kLine,     // `line` holds the next line, without its line end
  kTooLong,  // the next line had more than `maxBytes` bytes; it was skipped whole
  kEnd,      // no more input
  kFailed,   // standard input could not be read (a folder, an I/O error); said on
             // standard error under the program's name
};

/// Reads the next line, after showing `prompt` when it is not null (on a
/// terminal). A line that was read is added to the session's history.
LineRead ReadInputLine(const char* prompt, size_t maxBytes, std::string& line);

}  // namespace platform

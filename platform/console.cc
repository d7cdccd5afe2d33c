/*
 * Formats each message into a string, then hands it over in one step, either to the capture buffer
 * or to stdout. One mutex guards the capture flag, the buffer and the write, so messages from
 * several threads do not mix. Starting a capture empties the buffer; stopping it returns the text
 * and sends later output to stdout again.
 */
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

struct Console {
  std::mutex lock;
  bool capturing = false;  // guarded by lock
  std::string captured;    // guarded by lock
};

// Never destroyed, like the service state: a print thread may write while
// the process exits.
Console& TheConsole() {
  static Console* console = new Console;
  return *console;
}

void WriteFormatted(const char* format, va_list args, bool newline) {
  // The measuring pass uses up its va_list, so it works on a copy and leaves args for the real
  // pass.
  va_list measure;
  va_copy(measure, args);
  const int size = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (size < 0) return;

  std::string text(static_cast<size_t>(size), '\0');
  // The extra byte lets vsnprintf put its NUL on the string's own terminator; a smaller size would
  // cut the last character.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  if (newline) text += '\n';

  Console& console = TheConsole();
  // Taken only after formatting, so slow formatting does not hold up other threads.
  std::lock_guard<std::mutex> guard(console.lock);
  if (console.capturing) {
    console.captured += text;
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

}  // namespace

void PlainOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(format, args, false);
  va_end(args);
}

void LineOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(format, args, true);
  va_end(args);
}

void StartConsoleCapture() {
  Console& console = TheConsole();
  std::lock_guard<std::mutex> guard(console.lock);
  console.capturing = true;
  console.captured.clear();
}

std::string CapturedConsole() {
  Console& console = TheConsole();
  std::lock_guard<std::mutex> guard(console.lock);
  return console.captured;
}

std::string StopConsoleCapture() {
  Console& console = TheConsole();
  std::lock_guard<std::mutex> guard(console.lock);
  console.capturing = false;
  std::string text;
  text.swap(console.captured);
  return text;
}

void FlushConsole() {
  Console& console = TheConsole();
  std::lock_guard<std::mutex> guard(console.lock);
  std::fflush(stdout);
}

void DiscardConsoleInput() {
  // Drops only what the terminal driver still queues; bytes already read into a stdio buffer stay.
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace platform

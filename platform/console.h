// Console output and input of the program. Every message goes through
// PlainOutput or LineOutput, one whole call at a time even when print threads
// and the runner write together; tests capture the text instead of stdout.
#pragma once

#include <string>

namespace platform {

/// Writes the formatted text unchanged.
void PlainOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes the formatted text, then one newline.
void LineOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Sends all later output to a buffer instead of standard output.
void StartConsoleCapture();
/// The text captured so far.
std::string CapturedConsole();
/// Ends the capture and returns what it held.
std::string StopConsoleCapture();

/// Writes out anything standard output still buffers.
void FlushConsole();

/// Drops console input that was typed but not read. Only a terminal has such
/// input; a pipe or file on standard input is left alone.
void DiscardConsoleInput();

}  // namespace platform

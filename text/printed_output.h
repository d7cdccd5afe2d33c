// An output file being printed: printed lines and page stamps gather in a
// buffer of its own and reach the file in large writes, and a page at once
// when it is flushed. The first write that fails is remembered; nothing
// written after it counts.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class PrintedOutput {
 public:
  /// How the bytes reach the file: fwrite's work.
  using Writer = std::size_t (*)(std::FILE* file, const char* data, std::size_t size);
  /// Writes to `file`, which it closes, through `writer`.
  explicit PrintedOutput(std::FILE* file, Writer writer = nullptr);
  ~PrintedOutput();
  PrintedOutput(const PrintedOutput&) = delete;
  PrintedOutput& operator=(const PrintedOutput&) = delete;

  /// Appends the printed form of a line (PrintedForm); returns its ink.
  int PrintLine(const char* line, int length);
  /// Appends `text` as it is.
  void Write(std::string_view text);
  /// Takes everything appended so far to the file and the file to the system.
  void Flush();
  /// Flushes and closes the file; false when any write failed.
  bool Close();

  bool ok() const { return ok_; }
  /// The system's error number of the first write that failed.
  int error() const { return error_; }

 private:
  void Drain();
  /// Notes the outcome of a write: the first failure and its error number.
  void Note(bool written);

  std::FILE* file_;
  Writer writer_;
  std::unique_ptr<char[]> buffer_;  // not zeroed: only what was appended is read
  size_t used_ = 0;
  bool ok_ = true;
  int error_ = 0;
};

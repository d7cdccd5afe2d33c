// What a text needs from the printer. Defines a line as the printer reads
// it (at most 254 bytes, through a newline or to the end of the stream), the
// printed form of a line (its first 30 bytes), and the ink, line and page
// counts of a whole stream. The counts come from TextScan, which agrees with
// reading line by line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "text/line_rules.h"

/// A read buffer aligned to a memory page: reads into a buffer that starts a
/// few bytes past a page boundary run several times slower. The page before
/// it is writable too, for the part of a line that a read left over.
class ReadBuffer {
 public:
  static constexpr size_t kBytes = size_t{64} * 1024;
  static constexpr size_t kLeadBytes = 4096;  // writable before data()
  static constexpr size_t kSlackBytes = 64;   // readable after data() + kBytes
  /// Left as the allocator gives it: what reads it past the bytes read
  /// makes those defined first.
  ReadBuffer();
  /// The page-aligned area that reads fill.
  char* data() { return data_.get() + kLeadBytes; }

 private:
  struct Free {
    void operator()(char* data) const;
  };
  std::unique_ptr<char, Free> data_;
};

/// Asked after each read of a stream whether the stream still holds the
/// text it was measured with.
class SourceCheck {
 public:
  virtual bool Unchanged() = 0;

 protected:
  ~SourceCheck() = default;
};

/// Reads a stream line by line, as the printer does. A longer line reads as
/// several lines; NUL bytes are ordinary bytes.
///
/// Given the bytes a text was measured with, it reads no more than those,
/// and a stream that ends before them, or that `check` finds changed, ends
/// there: the part of a line read before is never handed out, so that
/// nothing but whole lines of the measured text is read.
class LineReader {
 public:
  explicit LineReader(std::FILE* file, std::int64_t bytes = -1, SourceCheck* check = nullptr);

  /// Points `line` at the next line's bytes, valid until the next call, and
  /// sets `length`; false at the end of the stream or on a read error. At
  /// least kPrintedFormReadBytes bytes can be read at `line`.
  bool Next(const char*& line, int& length);
  /// True when the stream ended by a read error rather than its end.
  bool ReadFailed() const { return failed_; }
  /// The system's error number of that read error.
  int ReadError() const { return error_; }
  /// True when the stream ended before its measured bytes or changed.
  bool Changed() const { return changed_; }

 private:
  bool Fill();

  std::FILE* file_;
  std::int64_t left_;  // measured bytes not read yet; negative: no bound
  SourceCheck* check_;
  ReadBuffer buffer_;
  const char* begin_;  // first unread byte
  const char* end_;    // one past the last byte read
  bool eof_ = false;
  bool failed_ = false;
  bool changed_ = false;
  int error_ = 0;
};

/// How one line appears on paper.
struct PrintedLine {
  int copied;        // bytes of the line written as they are, its own newline included
  bool addsNewline;  // the printer ends the printed line itself (a cut line, or a last line
                     // without one)
  int ink;           // units the line uses: the copied bytes that are not spaces
};

/// Bytes that PrintedForm reads at a line, whatever its length.
constexpr int kPrintedFormReadBytes = 32;

/// The printed form of the line of `length` bytes at `line`. Reads
/// kPrintedFormReadBytes bytes at `line`, also past a shorter line: a line
/// from LineReader has them.
PrintedLine PrintedForm(const char* line, int length);

/// What a whole text needs: ink units, lines, and pages of 10 lines; and
/// the bytes it was read as.
struct TextMeasures {
  std::int64_t ink = 0;
  std::int64_t lines = 0;
  std::int64_t pages = 0;
  std::int64_t bytes = 0;
};

/// Measures `file` from where it stands to its end in one pass; false on a
/// read error.
bool MeasureStream(std::FILE* file, TextMeasures& measures);

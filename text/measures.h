// What a text needs from the printer. Defines a line as the printer reads
// it (at most 254 bytes, through a newline or to the end of the stream), the
// printed form of a line (its first 30 bytes), and the ink, line and page
// counts of a whole stream. The counts come from TextScan, which agrees with
// reading line by line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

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

struct TextMeasures;

/// Reads a stream line by line, as the printer does. A longer line reads as
/// several lines; NUL bytes are ordinary bytes.
///
/// Given the measures of the text, it reads no more than the bytes they
/// were taken from, and a stream that ends before them, or whose bytes
/// differ from them (a block whose digest is not the measured one), ends
/// there: the part of a line read before is never handed out, so that
/// nothing but whole lines of the measured text is read. A stream that grew
/// since is read up to the measured bytes: that is no change.
class LineReader {
 public:
  explicit LineReader(std::FILE* file, const TextMeasures* measured = nullptr);
  /// The same, reading into `buffer`, which the caller keeps for its next
  /// text: a job's reads then allocate nothing.
  LineReader(std::FILE* file, const TextMeasures* measured, ReadBuffer& buffer);
  /// Reads the text that MeasureStream has just left whole in `buffer`
  /// (HeldWhole(measured)), reading nothing more: the lines handed out are
  /// the measured bytes themselves, whatever the file holds now.
  LineReader(const TextMeasures& measured, ReadBuffer& buffer);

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
  const TextMeasures* measured_;     // null: read to the end, unchecked
  std::int64_t read_ = 0;            // bytes read and found as measured
  std::size_t block_ = 0;            // the next block's index among the digests
  std::unique_ptr<ReadBuffer> own_;  // when the caller gave none
  ReadBuffer& buffer_;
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
/// the bytes it was read as, with the digest of each ReadBuffer::kBytes
/// block of them, the last one perhaps shorter, so that reading it again
/// tells by its bytes whether it is the same text.
struct TextMeasures {
  std::int64_t ink = 0;
  std::int64_t lines = 0;
  std::int64_t pages = 0;
  std::int64_t bytes = 0;
  std::vector<std::uint64_t> digests;
};

/// Measures `file` from where it stands to its end in one pass; false on a
/// read error.
bool MeasureStream(std::FILE* file, TextMeasures& measures);
/// The same, reading into `buffer`, which then holds the last block read.
bool MeasureStream(std::FILE* file, TextMeasures& measures, ReadBuffer& buffer);

/// True when a text of these measures fits one block: the buffer it was
/// measured in holds it whole, until that buffer is read into again.
inline bool HeldWhole(const TextMeasures& measures) { return measures.digests.size() <= 1; }

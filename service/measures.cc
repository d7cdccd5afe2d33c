/*
 * Measures a text's ink, lines and pages, and cuts a stream into lines. The Count functions go
 * through MeasureFile to MeasureStream, which feeds whole blocks to a TextScan and reads its
 * totals after Finish. LineReader hands out one line at a time, Next calling Fill when its buffer
 * holds no complete one, and PrintedForm tells what of a line is printed. The supply checks
 * compare a need with the printer's current levels.
 */
#include "service/measures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/file.h"
#include "service/state.h"
#include "service/text_scan.h"

namespace {

constexpr size_t kPageBytes = 4096;

// The measures of the file at `path`; false when it cannot be read.
bool MeasureFile(const char* path, TextMeasures& measures) {
  std::FILE* file = platform::OpenRegularFile(path);
  if (file == nullptr) return false;
  const bool measured = MeasureStream(file, measures);
  std::fclose(file);
  return measured;
}

}  // namespace

ReadBuffer::ReadBuffer()
    : data_(static_cast<char*>(::operator new (kBytes, std::align_val_t{kPageBytes}))) {}

// Memory from an aligned new must be freed with the same alignment.
void ReadBuffer::Free::operator()(char* data) const {
  ::operator delete (data, std::align_val_t{kPageBytes});
}

LineReader::LineReader(std::FILE* file) : file_(file) {}

// Moves the unread bytes to the front to make room, so a line handed out by Next is valid only
// until the next call.
bool LineReader::Fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const size_t got = std::fread(buffer_.data() + end_, 1, ReadBuffer::kBytes - end_, file_);
  if (got == 0) {
    eof_ = true;
    failed_ = std::ferror(file_) != 0;
  }
  end_ += got;
  return got > 0;
}

bool LineReader::Next(const char*& line, int& length) {
  for (;;) {
    const size_t available = end_ - begin_;
    const size_t window = available < kLineBytes ? available : kLineBytes;
    const char* start = buffer_.data() + begin_;
    const void* newline = std::memchr(start, '\n', window);
    // A line longer than kLineBytes comes out in pieces of that size. A last line without a
    // newline counts only at a clean end of file; after a read error the tail is dropped.
    if (newline != nullptr || available >= kLineBytes || (eof_ && available > 0 && !failed_)) {
      const size_t size =
          newline != nullptr ? static_cast<const char*>(newline) - start + 1 : window;
      line = start;
      length = static_cast<int>(size);
      begin_ += size;
      return true;
    }
    if (failed_) return false;
    if (!Fill() && end_ == begin_) return false;
  }
}

// A short line keeps its own newline, which counts as ink: "a b\n" copies 4 bytes, 1 a space, so
// ink is 3. A newline added here is not counted.
PrintedLine PrintedForm(const char* line, int length) {
  const bool endsLine = length > 0 && line[length - 1] == '\n';
  const int text = endsLine ? length - 1 : length;
  PrintedLine printed{};
  if (text >= kPrintWidth) {
    printed.copied = kPrintWidth;
    printed.addsNewline = true;
  } else {
    printed.copied = length;
    printed.addsNewline = !endsLine;
  }
  // Counted over a fixed-size window so that the loop vectorises; the zero
  // fill past the copied bytes holds no spaces.
  char window[32] = {};
  static_assert(sizeof window >= kPrintWidth, "the window holds a printed line");
  std::memcpy(window, line, static_cast<size_t>(printed.copied));
  int spaces = 0;
  for (char byte : window) spaces += byte == ' ';
  printed.ink = printed.copied - spaces;
  return printed;
}

bool MeasureStream(std::FILE* file, TextMeasures& measures) {
  ReadBuffer buffer;
  TextScan scan;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, ReadBuffer::kBytes, file)) > 0) {
    scan.Feed(buffer.data(), got);
  }
  if (std::ferror(file) != 0) return false;
  scan.Finish();
  measures.ink = scan.ink();
  measures.lines = scan.lines();
  // Rounds up: no lines give 0 pages, one line gives 1.
  measures.pages = (scan.lines() + kLinesPerPage - 1) / kLinesPerPage;
  return true;
}

// An empty file gives 0, an unreadable one -1.
std::int64_t CountInk(const char* path) {
  TextMeasures measures;
  return MeasureFile(path, measures) ? measures.ink : -1;
}

std::int64_t CountLines(const char* path) {
  TextMeasures measures;
  return MeasureFile(path, measures) ? measures.lines : -1;
}

std::int64_t CountPages(const char* path) {
  TextMeasures measures;
  return MeasureFile(path, measures) ? measures.pages : -1;
}

bool InkEnough(std::int64_t need) {
  // A started unit does not count: a level of 10.9 covers a need of 10, not 11.
  return static_cast<double>(need) <= std::trunc(PrinterLevels().ink);
}

bool PaperEnough(std::int64_t need) {
  return static_cast<double>(need) <= std::trunc(PrinterLevels().paper);
}

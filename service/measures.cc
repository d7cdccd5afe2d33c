#include "service/measures.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "service/state.h"
#include "service/text_scan.h"

namespace {

constexpr size_t kReadChunk = size_t{64} * 1024;

// Counts the file at `path`; false when it cannot be opened.
bool ScanFile(const char* path, TextScan& scan) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  std::vector<char> buffer(kReadChunk);
  for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
    scan.Feed(buffer.data(), got);
  }
  std::fclose(file);
  scan.Finish();
  return true;
}

}  // namespace

LineReader::LineReader(std::FILE* file) : file_(file), buffer_(kReadChunk) {}

bool LineReader::Fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  if (got == 0) eof_ = true;
  end_ += got;
  return got > 0;
}

bool LineReader::Next(const char*& line, int& length) {
  for (;;) {
    const size_t available = end_ - begin_;
    const size_t window = available < kLineBytes ? available : kLineBytes;
    const char* start = buffer_.data() + begin_;
    const void* newline = std::memchr(start, '\n', window);
    if (newline != nullptr || available >= kLineBytes || (eof_ && available > 0)) {
      const size_t size =
          newline != nullptr ? static_cast<const char*>(newline) - start + 1 : window;
      line = start;
      length = static_cast<int>(size);
      begin_ += size;
      return true;
    }
    if (!Fill() && end_ == begin_) return false;
  }
}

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

std::int64_t CountInk(const char* path) {
  TextScan scan;
  ScanFile(path, scan);
  return scan.ink();
}

std::int64_t CountLines(const char* path) {
  TextScan scan;
  ScanFile(path, scan);
  return scan.lines();
}

std::int64_t CountPages(const char* path) {
  return (CountLines(path) + kLinesPerPage - 1) / kLinesPerPage;
}

bool InkEnough(std::int64_t need) {
  ServiceState& s = Service();
  std::lock_guard<std::mutex> guard(s.lock);
  return static_cast<double>(need) <= std::trunc(s.supply.ink);
}

bool PaperEnough(std::int64_t need) {
  ServiceState& s = Service();
  std::lock_guard<std::mutex> guard(s.lock);
  return static_cast<double>(need) <= std::trunc(s.supply.paper);
}

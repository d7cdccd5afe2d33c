#include "text/printed_output.h"

#include <cerrno>
#include <cstring>

#include "text/measures.h"

namespace {

// A page at most gathers before it is flushed (ten lines of 31 bytes and a
// stamp): a small buffer, made and given back at each job for nothing.
constexpr size_t kBufferBytes = 4096;
// Room a printed line takes in the buffer: the bytes PrintedForm reads are
// copied whole, and only the line's own count kept.
constexpr size_t kPrintedLineRoom = kPrintedFormReadBytes;
static_assert(kPrintedLineRoom >= kPrintWidth + 1, "a cut line and its added newline fit");

}  // namespace

namespace {

std::size_t WriteWithStdio(std::FILE* file, const char* data, std::size_t size) {
  return std::fwrite(data, 1, size, file);
}

}  // namespace

PrintedOutput::PrintedOutput(std::FILE* file, Writer writer)
    : file_(file),
      writer_(writer != nullptr ? writer : WriteWithStdio),
      buffer_(new char[kBufferBytes]) {}

PrintedOutput::~PrintedOutput() {
  if (file_ != nullptr) std::fclose(file_);
}

void PrintedOutput::Note(bool written) {
  if (written || !ok_) return;
  ok_ = false;
  error_ = errno != 0 ? errno : EIO;
}

void PrintedOutput::Drain() {
  errno = 0;
  if (ok_) Note(writer_(file_, buffer_.get(), used_) == used_);
  used_ = 0;
}

int PrintedOutput::PrintLine(const char* line, int length) {
  if (kBufferBytes - used_ < kPrintedLineRoom) Drain();
  const PrintedLine printed = PrintedForm(line, length);
  // A fixed-size copy is two moves; a copy of the line's own length would
  // be a call.
  std::memcpy(buffer_.get() + used_, line, kPrintedLineRoom);
  used_ += static_cast<size_t>(printed.copied);
  if (printed.addsNewline) buffer_[used_++] = '\n';
  return printed.ink;
}

void PrintedOutput::Write(std::string_view text) {
  if (kBufferBytes - used_ < text.size()) Drain();
  if (text.size() > kBufferBytes) {
    errno = 0;
    if (ok_) Note(writer_(file_, text.data(), text.size()) == text.size());
    return;
  }
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void PrintedOutput::Flush() {
  Drain();
  errno = 0;
  if (ok_) Note(std::fflush(file_) == 0);
}

bool PrintedOutput::Close() {
  if (file_ == nullptr) return ok_;
  Drain();
  errno = 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  Note(closed);
  return ok_;
}

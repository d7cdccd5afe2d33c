#include "text/measures.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/digest.h"
#include "text/text_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kPageBytes = 4096;

}  // namespace

ReadBuffer::ReadBuffer()
    : data_(static_cast<char*>(
          ::operator new (kLeadBytes + kBytes + kSlackBytes, std::align_val_t{kPageBytes}))) {
  static_assert(kLeadBytes % kPageBytes == 0, "the read area starts a page");
}

void ReadBuffer::Free::operator()(char* data) const {
  ::operator delete (data, std::align_val_t{kPageBytes});
}

LineReader::LineReader(std::FILE* file, const TextMeasures* measured)
    : file_(file),
      measured_(measured),
      own_(std::make_unique<ReadBuffer>()),
      buffer_(*own_),
      begin_(buffer_.data()),
      end_(buffer_.data()) {}

LineReader::LineReader(std::FILE* file, const TextMeasures* measured, ReadBuffer& buffer)
    : file_(file),
      measured_(measured),
      buffer_(buffer),
      begin_(buffer_.data()),
      end_(buffer_.data()) {}

LineReader::LineReader(const TextMeasures& measured, ReadBuffer& buffer)
    : file_(nullptr),
      measured_(&measured),
      read_(measured.bytes),
      block_(measured.digests.size()),
      buffer_(buffer),
      begin_(buffer_.data()),
      end_(buffer_.data() + measured.bytes),
      eof_(true) {
  // The measure left the bytes after the text as they were: a line's
  // printed form reads a few of them.
  std::memset(buffer_.data() + measured.bytes, 0, ReadBuffer::kSlackBytes);
}

// The unread part of a line moves in front of the read area, so that every
// read fills the whole page-aligned area, and so every read of a measured
// text is one of the blocks it was measured in.
bool LineReader::Fill() {
  if (eof_) return false;
  const size_t left = static_cast<size_t>(end_ - begin_);  // under a line: fits the lead
  char* const area = buffer_.data();
  std::memmove(area - left, begin_, left);
  begin_ = area - left;
  end_ = begin_ + left;
  size_t wanted = ReadBuffer::kBytes;
  if (measured_ != nullptr && static_cast<std::uint64_t>(measured_->bytes - read_) < wanted) {
    wanted = static_cast<size_t>(measured_->bytes - read_);
  }
  if (wanted == 0) {
    eof_ = true;
    return false;
  }
  errno = 0;
  size_t got = std::fread(area, 1, wanted, file_);
  // A read that failed after part of a block is tried again once for the
  // rest, as the stream would on the next read: a passing failure costs
  // nothing, a lasting one ends the block short.
  if (got > 0 && got < wanted && std::ferror(file_) != 0) {
    std::clearerr(file_);
    got += std::fread(area + got, 1, wanted - got, file_);
  }
  // A line's printed form reads a few bytes past the line, and so past the
  // bytes read: they are made defined here, not the whole buffer for each job.
  static_assert(ReadBuffer::kSlackBytes >= kPrintedFormReadBytes, "the slack holds a form's read");
  std::memset(area + got, 0, ReadBuffer::kSlackBytes);
  // A measured text's block is whole or it is not the measured one; an
  // unmeasured stream's last read is short.
  if (got == 0 || (measured_ != nullptr && got < wanted)) {
    eof_ = true;
    failed_ = std::ferror(file_) != 0;
    if (failed_) error_ = errno != 0 ? errno : EIO;
    if (measured_ == nullptr) return false;
    // Shorter than measured: cut while it printed, or unreadable. What was
    // read of the block is unchecked, and so is the part of a line before.
    changed_ = !failed_;
    begin_ = end_;
    return false;
  }
  if (measured_ != nullptr && Digest(area, got) != measured_->digests[block_]) {
    // Other bytes than the measured ones: none of them is a line of the
    // measured text, and neither is the part of a line before them.
    eof_ = true;
    changed_ = true;
    begin_ = end_;
    return false;
  }
  ++block_;
  read_ += static_cast<std::int64_t>(got);
  end_ = area + got;
  return true;
}

bool LineReader::Next(const char*& line, int& length) {
  for (;;) {
    const size_t available = static_cast<size_t>(end_ - begin_);
    const size_t window = available < kLineBytes ? available : kLineBytes;
    const char* start = begin_;
    const void* newline = std::memchr(start, '\n', window);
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
  // One bit per space among the first 32 bytes, the copied ones kept:
  // without branches on the length, which is as good as random.
  static_assert(kPrintedFormReadBytes == 32 && kPrintWidth < 32, "a 32-bit mask holds a line");
  std::uint32_t spaces = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16));
  spaces = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, space))) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, space))) << 16;
#else
  for (int i = 0; i < kPrintedFormReadBytes; ++i) {
    spaces |= static_cast<std::uint32_t>(line[i] == ' ') << i;
  }
#endif
  spaces &= (std::uint32_t{1} << printed.copied) - 1;
  printed.ink = printed.copied - CountSetBits(spaces);
  return printed;
}

bool MeasureStream(std::FILE* file, TextMeasures& measures) {
  ReadBuffer buffer;
  return MeasureStream(file, measures, buffer);
}

bool MeasureStream(std::FILE* file, TextMeasures& measures, ReadBuffer& buffer) {
  TextScan scan;
  size_t got;
  std::int64_t bytes = 0;
  measures.digests.clear();
  // Each read but the last fills the buffer: the blocks that LineReader
  // reads the text in again. A short one is the end, or a failure.
  do {
    got = std::fread(buffer.data(), 1, ReadBuffer::kBytes, file);
    if (got == 0) break;
    scan.Feed(buffer.data(), got);
    measures.digests.push_back(Digest(buffer.data(), got));
    bytes += static_cast<std::int64_t>(got);
  } while (got == ReadBuffer::kBytes);
  if (std::ferror(file) != 0) return false;
  scan.Finish();
  measures.ink = scan.ink();
  measures.lines = scan.lines();
  measures.pages = (scan.lines() + kLinesPerPage - 1) / kLinesPerPage;
  measures.bytes = bytes;
  return true;
}

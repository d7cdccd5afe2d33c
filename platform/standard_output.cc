#include "platform/standard_output.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <new>
#include <system_error>

#include "platform/encoding.h"
#include "platform/fault.h"
#include "platform/mutex.h"

namespace platform {
namespace {

constexpr char kStdoutFailedMessage[] = "표준 출력에 쓸 수 없습니다";
constexpr char kStdoutClosedMessage[] = "표준 출력이 열려 있지 않습니다";

// Lock order: a caller's own lock may be held when this lock is taken (the
// service prints its queue's echo under its lock), never the reverse:
// nothing here calls back into the caller.
struct StandardOutput {
  Mutex lock;
  bool capturing GUARDED_BY(lock) = false;
  std::string captured GUARDED_BY(lock);
  bool outputFailed GUARDED_BY(lock) = false;
  bool failureReported GUARDED_BY(lock) = false;
  bool lineOpen GUARDED_BY(lock) = false;  // the last text written ended mid-line
  bool capturingErrors GUARDED_BY(lock) = false;
  std::string capturedErrors GUARDED_BY(lock);
  std::string programName GUARDED_BY(lock) = "printsim";
  // The progress line while one is kept at the foot (empty when none), and
  // whether it is drawn there now: any output clears it first and draws it
  // again after.
  std::string progress GUARDED_BY(lock);
  bool progressDrawn GUARDED_BY(lock) = false;
};

// Never destroyed, like the service state: a print thread may write while
// the process exits.
StandardOutput& TheOutput() {
  static StandardOutput* console = new StandardOutput;
  return *console;
}

std::atomic<CaptureTap> captureTap{nullptr};

void Tap(bool error, std::string_view text) {
  if (const CaptureTap tap = captureTap.load(std::memory_order_relaxed)) tap(error, text);
}

// Writes a message to standard error, or where a test captures them.
void SayOnStandardError(StandardOutput& console, const std::string& text) REQUIRES(console.lock) {
  if (console.capturingErrors) {
    console.capturedErrors += text;
    Tap(true, text);
  } else {
    std::fputs(text.c_str(), stderr);
  }
}

void NoteOutputFailure(StandardOutput& console, int error) REQUIRES(console.lock) {
  if (console.outputFailed) return;
  console.outputFailed = true;
  SayOnStandardError(
      console, console.programName + ": " + kStdoutFailedMessage + ": " + ErrorText(error) + "\n");
}

// Says that output was lost for want of memory, allocating nothing: once,
// as any failure of standard output.
void NoteFailureWithoutMemory(StandardOutput& console) REQUIRES(console.lock) {
  if (console.outputFailed) return;
  console.outputFailed = true;
  std::fputs("printsim: ", stderr);
  std::fputs(kStdoutFailedMessage, stderr);
  std::fputs(": Cannot allocate memory\n", stderr);
}

// A text that ends a line goes out at once, so that a pipe or a file sees
// the transcript as it happens and an interrupted run keeps it.
void WriteToStdout(StandardOutput& console, std::string_view text) REQUIRES(console.lock) {
  errno = 0;
  bool written = !InjectedFault(Fault::kStandardOutput) &&
                 std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && text.find('\n') != std::string_view::npos) written = std::fflush(stdout) == 0;
  if (!written) {
    NoteOutputFailure(console, errno != 0 ? errno : EIO);
    std::clearerr(stdout);
  }
}

constexpr char kClearLine[] = "\r\x1b[K";

// Takes the progress line off the foot before other output.
void EraseProgressLine(StandardOutput& console) REQUIRES(console.lock) {
  if (!console.progressDrawn) return;
  console.progressDrawn = false;
  WriteToStdout(console, kClearLine);
  std::fflush(stdout);
}

// Draws the progress line at the foot again, on a line of its own: not
// after a text that left its line open, which the next update moves past.
void RedrawProgressLine(StandardOutput& console) REQUIRES(console.lock) {
  if (console.progress.empty() || console.progressDrawn || console.lineOpen) return;
  console.progressDrawn = true;
  WriteToStdout(console, kClearLine + console.progress);
  std::fflush(stdout);
}

// Writes `text` where console output goes now.
void Emit(StandardOutput& console, std::string_view text) REQUIRES(console.lock) {
  if (text.empty()) return;
  EraseProgressLine(console);
  console.lineOpen = text.back() != '\n';
  if (console.capturing) {
    // A captured run meets a failing standard output as a real one would.
    if (InjectedFault(Fault::kStandardOutput)) {
      NoteOutputFailure(console, errno);
    } else {
      console.captured += text;
      Tap(false, text);
    }
  } else {
    WriteToStdout(console, text);
  }
  RedrawProgressLine(console);
}

// `text` cut to fit a line of `width` columns short of the last, where a
// terminal would wrap to a line of its own that no clear reaches.
std::string FittedToTerminal(const std::string& text, std::size_t width) {
  if (width < 2 || DisplayColumns(text) <= width - 1) return text;
  std::size_t columns = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 1;
    const std::size_t wide = IsWide(Utf8CodeAt(text, at, length)) ? 2 : 1;
    if (columns + wide > width - 1) break;
    columns += wide;
    at += length;
  }
  return text.substr(0, at);
}

// Output that cannot be had for want of memory is a failed write, said
// once: a caller in the middle of a change of state is never thrown out.
void WriteFormatted(const char* format, va_list args, bool newline) noexcept;

void WriteFormattedOrThrow(const char* format, va_list args, bool newline) {
  // Formatted once into a buffer that holds most lines, again only for a
  // longer one, which alone costs an allocation.
  char line[256];
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(line, sizeof line, format, args);
  if (size < 0) {
    va_end(again);
    return;
  }
  std::string longer;
  std::string_view text;
  if (static_cast<size_t>(size) + 1 < sizeof line) {
    if (newline) line[size] = '\n';
    text = std::string_view(line, static_cast<size_t>(size) + (newline ? 1 : 0));
  } else {
    longer.assign(static_cast<size_t>(size), '\0');
    std::vsnprintf(longer.data(), longer.size() + 1, format, again);
    if (newline) longer += '\n';
    text = longer;
  }
  va_end(again);

  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  Emit(console, text);
}

void WriteFormatted(const char* format, va_list args, bool newline) noexcept {
  try {
    WriteFormattedOrThrow(format, args, newline);
  } catch (const std::bad_alloc&) {
    StandardOutput& console = TheOutput();
    MutexLock guard(&console.lock);
    NoteFailureWithoutMemory(console);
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

void ShowProgressLine(const std::string& text) {
  if (!ProgressLineSupported()) return;
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  if (console.capturing || console.outputFailed) return;
  if (console.progress.empty()) QuietTerminalEcho(true);
  console.progress = FittedToTerminal(text, TerminalColumns());
  if (console.progress.empty()) console.progress = " ";
  // Its own line: after a text that left the line open, the next.
  if (console.lineOpen && !console.progressDrawn) WriteToStdout(console, "\n");
  console.lineOpen = false;
  console.progressDrawn = false;
  RedrawProgressLine(console);
}

void ClearProgressLine() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  if (console.progress.empty()) return;
  EraseProgressLine(console);
  console.progress.clear();
  QuietTerminalEcho(false);
}

void FlushOutput() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  errno = 0;
  if (std::fflush(stdout) != 0) NoteOutputFailure(console, errno != 0 ? errno : EIO);
}

void EndLine() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  if (console.lineOpen) Emit(console, "\n");
}

void SetProgramName(const char* name) {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  console.programName = name;
}

namespace {

void Say(StandardOutput& console, const std::string& subject, const std::string& reason)
    REQUIRES(console.lock) {
  // The progress line off the terminal, and the transcript so far out,
  // so that the message lands on a line of its own after the line it
  // explains when both streams go to one place.
  EraseProgressLine(console);
  std::fflush(stdout);
  SayOnStandardError(console, console.programName + ": " + subject + ": " + reason + "\n");
  std::fflush(stderr);
  RedrawProgressLine(console);
}

void Report(const std::string& subject, const std::string& reason, bool failure) noexcept {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  if (failure) console.failureReported = true;
  try {
    Say(console, subject, reason);
  } catch (const std::bad_alloc&) {
    // The message in pieces, as it has them: nothing to allocate.
    std::fputs(console.programName.c_str(), stderr);
    std::fputs(": ", stderr);
    std::fputs(subject.c_str(), stderr);
    std::fputs(": ", stderr);
    std::fputs(reason.c_str(), stderr);
    std::fputs("\n", stderr);
  }
}

}  // namespace

void ReportNotice(const std::string& subject, const std::string& reason) {
  Report(subject, reason, false);
}

void ReportFailure(const std::string& subject, const std::string& reason) {
  Report(subject, reason, true);
}

void ReportClosedStandardOutput() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  SayOnStandardError(console, console.programName + ": " + kStdoutClosedMessage + "\n");
}

std::string ErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

bool RunFailed() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  return console.failureReported || console.outputFailed;
}

bool StandardOutputFailed() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  return console.outputFailed;
}

void StartOutputCapture() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  console.capturing = true;
  console.captured.clear();
  console.lineOpen = false;
}

std::string CapturedOutput() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  return console.captured;
}

std::string StopOutputCapture() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  console.capturing = false;
  std::string text;
  text.swap(console.captured);
  return text;
}

void StartErrorCapture() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  console.capturingErrors = true;
  console.capturedErrors.clear();
  console.failureReported = false;
  console.outputFailed = false;
}

void SetCaptureTap(CaptureTap tap) { captureTap.store(tap, std::memory_order_relaxed); }

std::string StopErrorCapture() {
  StandardOutput& console = TheOutput();
  MutexLock guard(&console.lock);
  console.capturingErrors = false;
  std::string text;
  text.swap(console.capturedErrors);
  return text;
}

}  // namespace platform

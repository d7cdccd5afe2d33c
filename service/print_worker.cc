#include "service/print_worker.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/standard_output.h"
#include "service/clock.h"
#include "service/events.h"
#include "service/state.h"
#include "text/measures.h"
#include "text/printed_output.h"

using platform::LineOutput;

namespace {

constexpr char kNoFileMessage[] = "없는 파일입니다.\n";
constexpr char kInkShortMessage[] = "잉크가 부족합니다...관리자에게 문의하세요\n";
constexpr char kPaperShortMessage[] = "종이가가 부족합니다...관리자에게 문의하세요\n";
constexpr char kInkAndPaperShortMessage[] = "잉크와 종이가 부족합니다...관리자에게 문의하세요\n";
constexpr char kCannotCreateOutputMessage[] = "출력 파일을 만들 수 없습니다.\n";
constexpr char kCannotWriteOutputMessage[] = "출력 파일에 쓸 수 없습니다.\n";
constexpr char kCannotReadInputMessage[] = "입력 파일을 읽을 수 없습니다.\n";

// Said on standard error, after the file's name, of an input that is there
// but is no regular file (a FIFO, a device).
constexpr char kNotRegularReason[] = "일반 파일이 아닙니다";

// Said on standard error, after the file's name, when a file ends before
// the lines it was measured with: it was cut or replaced while it printed.
constexpr char kInputChangedReason[] =
    "인쇄하는 동안 파일이 바뀌었습니다: %lld줄 중 %lld줄을 인쇄했습니다";

// Said on standard error, after the output's name and before the system's
// reason, when a cut output file could not be removed.
constexpr char kCannotRemoveReason[] = "쓰다 만 파일을 지우지 못했습니다: ";

// Said on standard error, after the output's name and before the system's
// reason, when a page is stamped with the clock's reading before.
constexpr char kStaleStampReason[] = "시계를 읽을 수 없어 앞의 시각을 찍었습니다: ";

// Said on standard error when the worker itself runs out of memory.
constexpr char kQueueSubject[] = "인쇄 대기열";
constexpr char kQueueDroppedReason[] =
    "메모리가 모자라 작업 %d개를 인쇄하지 못하고 버렸습니다: Cannot allocate memory";

constexpr int kPagePauseMs = 1000;
constexpr int kMaxNameSuffix = 9999;  // names tried per second before giving up

// Why an input could not be opened: the system's reason, or, for what is
// no regular file, the service's.
std::string InputErrorText(int error) {
  return error == ENODEV ? kNotRegularReason : platform::ErrorText(error);
}

void ReportShortage(bool inkEnough, bool paperEnough) {
  if (!inkEnough && paperEnough) LineOutput("%s", kInkShortMessage);
  if (inkEnough && !paperEnough) LineOutput("%s", kPaperShortMessage);
  if (!inkEnough && !paperEnough) LineOutput("%s", kInkAndPaperShortMessage);
}

// The worker's latest clock reading: it names the next output file and is
// renewed at every page stamp. `read` is false until the clock was read.
struct ClockReading {
  std::tm time{};
  bool read = false;
};

// Renews `clock`; false, keeping the last reading, with `error` why, when
// the clock cannot be read.
bool Renew(ClockReading& clock, std::string& error) {
  std::tm now{};
  if (!ReadClock(now, error)) return false;
  clock = ClockReading{now, true};
  return true;
}

// Creates a new output file under the first name for `t` that no file holds
// yet, and sets `name` to it; never replaces a file. Null when none can be
// created, said with its reason on standard error.
std::FILE* CreateOutput(ClockReading& clock, std::string& name) {
  // Without a reading the name would be the year 1900's.
  if (!clock.read) {
    std::tm now{};
    if (!ReadClockOrSay(now)) return nullptr;
    clock = ClockReading{now, true};
  }
  for (int suffix = 0; suffix <= kMaxNameSuffix; ++suffix) {
    name = OutputFileName(clock.time, suffix);
    std::FILE* file = nullptr;
    switch (platform::CreateNewFile(name.c_str(), file)) {
      case platform::CreateResult::kCreated:
        return file;
      case platform::CreateResult::kNameTaken:
        continue;
      case platform::CreateResult::kFailed:
        platform::ReportFailure(name, platform::ErrorText(errno));
        return nullptr;
    }
  }
  platform::ReportFailure(name, platform::ErrorText(EEXIST));
  return nullptr;
}

// Says on standard error that `path` ended after `printed` of its `lines`
// measured lines.
void ReportInputChanged(const char* path, std::int64_t lines, std::int64_t printed) {
  char reason[256];
  std::snprintf(reason, sizeof reason, kInputChangedReason, static_cast<long long>(lines),
                static_cast<long long>(printed));
  platform::ReportFailure(path, reason);
}

// What a job's copy met: how the job ended (printed, stopped, its input or
// its output failed), the error that failed it, and the line the input ended
// before, when it ended early.
struct CopyResult {
  JobEnd end = JobEnd::kPrinted;
  int error = 0;                 // the input's read error; for the output, one not its own (ENOMEM)
  std::int64_t endedAfter = -1;  // lines printed when the input ended early
};

// `value` at `at` as "%0<width>d" writes it, and the end of what it wrote.
// A page's stamp is written for every page, and the formatter's pass cost
// more than the page's lines.
char* PutNumber(char* at, long long value, int width) {
  char digits[24];
  int count = 0;
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *at++ = '-';
    --width;
  }
  for (int pad = width - count; pad > 0; --pad) *at++ = '0';
  while (count > 0) *at++ = digits[--count];
  return at;
}

// The year, month, day, hour, minute and second of `t` at `at` (the year
// in four digits, the rest in two), with the five characters of `between`
// between them, or nothing where it is null; the end of what it wrote, at
// most 80 bytes on.
char* PutTime(char* at, const std::tm& t, const char* between) {
  const long long fields[] = {static_cast<long long>(t.tm_year) + 1900,
                              t.tm_mon + 1,
                              t.tm_mday,
                              t.tm_hour,
                              t.tm_min,
                              t.tm_sec};
  for (int i = 0; i < 6; ++i) {
    at = PutNumber(at, fields[i], i == 0 ? 4 : 2);
    if (i < 5 && between != nullptr) *at++ = between[i];
  }
  return at;
}

// A page's stamp, "YYYY-MM-DD hh:mm:ss", of `t` at `at`; the end of it.
char* PutPageStamp(char* at, const std::tm& t) { return PutTime(at, t, "-- ::"); }

// Ends a page: one sheet, a fresh clock reading, and its stamp, which takes
// the page to the file at once, so that an interrupted run keeps it.
void StampPage(PrintedOutput& out, const std::string& name, ClockReading& clock, Supply& consumed,
               std::int64_t page) {
  ChargeSheet();
  consumed.paper += 1;
  // A clock that fails mid-job costs the page its own time, not the job.
  std::string error;
  if (!Renew(clock, error)) platform::ReportFailure(name, kStaleStampReason + error);
  char stamp[96];
  char* end = PutPageStamp(stamp, clock.time);
  *end++ = '\n';
  out.Write(std::string_view(stamp, static_cast<std::size_t>(end - stamp)));
  out.Flush();
  if (ServiceWatcher* watcher = Watcher()) watcher->PageEnded(page);
}

// The pause after a page that is not the file's last; true when a stop
// ended it.
bool PauseAfterPage() {
  ServiceWatcher* watcher = Watcher();
  if (watcher != nullptr) watcher->PauseStarted(kPagePauseMs);
  const bool stopped = PauseUnlessStopped(kPagePauseMs);
  if (watcher != nullptr) watcher->PauseEnded();
  return stopped;
}

// Which page line `i` (from 1) is on.
std::int64_t PageOf(std::int64_t i) { return (i - 1) / kLinesPerPage + 1; }

// Copies the measured lines of `in`, or with `in` null of the text held in
// `buffer`, to `out`, adding to `consumed` what it uses, until a stop. An
// input that ends early or changes ends the job there, its last printed
// line stamped: only whole lines of the measured text are printed.
CopyResult PrintLines(std::FILE* in, const TextMeasures& measures, ReadBuffer& buffer,
                      PrintedOutput& out, const std::string& name, ClockReading& time,
                      Supply& consumed) {
  const std::int64_t lines = measures.lines;
  CopyResult result;
  ServiceWatcher* watcher = Watcher();
  if (StopSignal() != 0) {
    result.end = JobEnd::kStopped;
    if (watcher != nullptr) watcher->StopHonoured();
    return result;
  }
  LineReader reader =
      in == nullptr ? LineReader(measures, buffer) : LineReader(in, &measures, buffer);
  bool stopped = false;
  for (std::int64_t i = 1; i <= lines && !stopped && out.ok(); ++i) {
    const char* line = nullptr;
    int length = 0;
    const bool pageStarts = (i - 1) % kLinesPerPage == 0;
    if (!reader.Next(line, length)) {
      // The input ended before its measure: its last printed line is stamped.
      if (!pageStarts) StampPage(out, name, time, consumed, PageOf(i - 1));
      if (reader.ReadFailed()) {
        result.end = out.ok() ? JobEnd::kCannotRead : JobEnd::kCannotWrite;
        if (out.ok()) result.error = reader.ReadError();
        return result;
      }
      result.end = JobEnd::kInputChanged;
      result.endedAfter = i - 1;
      break;
    }
    if (pageStarts && watcher != nullptr) watcher->PageStarted(PageOf(i));
    const int ink = out.PrintLine(line, length);
    stopped = ChargeLine(ink);
    consumed.ink += ink;
    if (i % kLinesPerPage == 0 || i == lines) {
      StampPage(out, name, time, consumed, PageOf(i));
      if (i < lines && !stopped && out.ok()) stopped = PauseAfterPage();
    }
  }
  if (!out.ok()) {
    result.end = JobEnd::kCannotWrite;
  } else if (stopped && result.end == JobEnd::kPrinted) {
    result.end = JobEnd::kStopped;
  }
  if (stopped && watcher != nullptr) watcher->StopHonoured();
  return result;
}

// Removes an output that stands for no print; said when it cannot be.
void RemoveCutFile(const std::string& name) {
  errno = 0;
  if (!platform::RemoveFile(name)) {
    platform::ReportFailure(name,
                            kCannotRemoveReason + platform::ErrorText(errno != 0 ? errno : EIO));
  }
}

// Says how a job's copy into `name` ended, and sets `job` to it. A job
// whose output could not be written leaves no cut file behind and gives back
// what it consumed, as if it had never been printed; one whose input failed
// keeps the pages it printed.
void EndCopy(const char* path, const std::string& name, const CopyResult& copy,
             const PrintedOutput& out, const Supply& consumed, std::int64_t lines, JobReport& job) {
  job.end = copy.end;
  job.paperUsed = consumed.paper;
  job.inkUsed = consumed.ink;
  switch (copy.end) {
    case JobEnd::kCannotWrite:
      GiveBack(consumed);
      job.paperUsed = 0;
      job.inkUsed = 0;
      LineOutput("%s", kCannotWriteOutputMessage);
      platform::ReportFailure(name,
                              platform::ErrorText(copy.error != 0 ? copy.error : out.error()));
      RemoveCutFile(name);
      break;
    case JobEnd::kCannotRead:
      LineOutput("%s", kCannotReadInputMessage);
      platform::ReportFailure(path, platform::ErrorText(copy.error != 0 ? copy.error : EIO));
      // Failed before its first line, the job printed nothing: no empty
      // file stands for it.
      if (consumed.paper == 0) RemoveCutFile(name);
      break;
    case JobEnd::kInputChanged:
      ReportInputChanged(path, lines, copy.endedAfter);
      break;
    default:  // printed or stopped
      break;
  }
}

// Prints `in`, already measured, into a new output file, and says in `job`
// how it ended.
void PrintAdmitted(const char* path, std::FILE* in, const TextMeasures& measures,
                   ReadBuffer& buffer, ClockReading& time, JobReport& job) {
  AdmitJob(path, measures.pages);
  // A text of one block is printed from the bytes it was measured in: read
  // once, it is what was measured and charged for, whatever the file holds
  // by now. A longer one is read again, each block held to its digest, and
  // rewound before the output is made: an input that cannot be leaves no
  // empty file behind.
  std::FILE* const again = HeldWhole(measures) ? nullptr : in;
  errno = 0;
  if (again != nullptr && std::fseek(again, 0, SEEK_SET) != 0) {
    const int error = errno != 0 ? errno : EIO;
    job.end = JobEnd::kCannotRead;
    LineOutput("%s", kCannotReadInputMessage);
    platform::ReportFailure(path, platform::ErrorText(error));
    return;
  }
  std::string name;
  std::FILE* file = CreateOutput(time, name);
  if (file == nullptr) {
    LineOutput("%s", kCannotCreateOutputMessage);
    job.end = JobEnd::kCannotCreate;
    return;
  }
  std::optional<PrintedOutput> opened;
  try {
    opened.emplace(file, platform::WriteToFile);
  } catch (const std::bad_alloc&) {
    // No buffer for it: the file just made goes, as one never made.
    std::fclose(file);
    RemoveCutFile(name);
    LineOutput("%s", kCannotCreateOutputMessage);
    platform::ReportFailure(name, platform::ErrorText(ENOMEM));
    job.end = JobEnd::kCannotCreate;
    return;
  }
  PrintedOutput& out = *opened;
  Supply consumed{0, 0};
  CopyResult copy;
  try {
    copy = PrintLines(again, measures, buffer, out, name, time, consumed);
  } catch (const std::bad_alloc&) {
    // Cut short for want of memory: ended as a write that failed, the
    // file gone and its supply given back.
    copy.end = JobEnd::kCannotWrite;
    copy.error = ENOMEM;
  }
  if (!out.Close()) copy.end = JobEnd::kCannotWrite;
  EndCopy(path, name, copy, out, consumed, measures.lines, job);
}

// The read buffer that a worker's run leaves to the next one: workers come
// and go with the queue, and 68 KiB asked of the system and given back at
// every run would cost more than the job it reads. Kept for the process.
std::atomic<ReadBuffer*> spareBuffer{nullptr};

struct SpareBuffer {
  SpareBuffer() : held(spareBuffer.exchange(nullptr)) {}
  ~SpareBuffer() { delete spareBuffer.exchange(held.release()); }
  SpareBuffer(const SpareBuffer&) = delete;
  SpareBuffer& operator=(const SpareBuffer&) = delete;
  std::unique_ptr<ReadBuffer> held;
};

struct Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Prints the job of file `path`, or reports why it cannot, and says in
// `job` how it ended. The file is opened once: what was measured is what is
// printed.
void PrintJob(const char* path, ReadBuffer& buffer, ClockReading& time, JobReport& job) {
  job.file = path;
  errno = 0;
  std::FILE* in = platform::OpenRegularFile(path);
  const std::unique_ptr<std::FILE, Closer> closes(in);
  TextMeasures measures;
  if (in == nullptr && errno == ENOMEM) {
    // There, but no memory to open it with: as a file that cannot be read.
    job.end = JobEnd::kCannotRead;
    LineOutput("%s", kCannotReadInputMessage);
    platform::ReportFailure(path, platform::ErrorText(ENOMEM));
    return;
  }
  if (in == nullptr || !MeasureStream(in, measures, buffer)) {
    const int error = errno != 0 ? errno : EIO;
    LineOutput("%s", kNoFileMessage);
    // A file that is there but cannot be read is a failure of the run, not
    // a user's slip: its reason goes to standard error too.
    if (in != nullptr || (error != ENOENT && error != ENOTDIR)) {
      platform::ReportFailure(path, InputErrorText(error));
    }
    job.end = JobEnd::kNoFile;
    return;
  }
  job.pages = measures.pages;
  job.ink = measures.ink;
  // Both checks read one reading of the levels: a refill between them
  // could not make the job pass one check on old paper and one on new ink.
  const Supply levels = PrinterLevels();
  const bool inkEnough = InkEnough(measures.ink, levels);
  const bool paperEnough = PaperEnough(measures.pages, levels);
  if (inkEnough && paperEnough) {
    PrintAdmitted(path, in, measures, buffer, time, job);
  } else {
    ReportShortage(inkEnough, paperEnough);
    job.end = JobEnd::kShortOfSupply;
  }
}

// PrintJob, with a job that cannot be had for want of memory ended as one
// that could not be read: said, nothing left open, the printer goes on.
// `buffer` is the worker's, made by its first job and kept for the next.
void PrintJobOrSayWhyNot(const char* path, std::unique_ptr<ReadBuffer>& buffer, ClockReading& time,
                         JobReport& job) {
  try {
    if (buffer == nullptr) buffer = std::make_unique<ReadBuffer>();
    PrintJob(path, *buffer, time, job);
  } catch (const std::bad_alloc&) {
    job.end = JobEnd::kCannotRead;
    LineOutput("%s", kCannotReadInputMessage);
    platform::ReportFailure(path, platform::ErrorText(ENOMEM));
  }
}

}  // namespace

std::string OutputFileName(const std::tm& t, int suffix) {
  char name[96];
  char* end = PutTime(name, t, nullptr);
  if (suffix > 0) {
    *end++ = '-';
    end = PutNumber(end, suffix, 1);
  }
  std::memcpy(end, ".txt", 4);
  return std::string(name, static_cast<std::size_t>(end + 4 - name));
}

std::string PageStamp(const std::tm& t) {
  char stamp[96];
  return std::string(stamp, static_cast<std::size_t>(PutPageStamp(stamp, t) - stamp));
}

bool InkEnough(std::int64_t need, const Supply& levels) {
  return static_cast<double>(need) <= std::trunc(levels.ink);
}

bool PaperEnough(std::int64_t need, const Supply& levels) {
  return static_cast<double>(need) <= std::trunc(levels.paper);
}

void PrintJobs() {
  // Read as the worker starts, the time names its first output; a failed
  // reading is read again, and said, when that output is made.
  ClockReading time;
  std::string unsaid;
  Renew(time, unsaid);
  ServiceWatcher* watcher = Watcher();
  NextJob next;
  SpareBuffer buffer;  // read into by every job of this run
  bool more = false;
  try {
    for (more = TakeNextJob(next); more; more = FinishJob(next)) {
      if (watcher != nullptr) watcher->JobStarted(next.user, next.file, next.request);
      JobReport job;
      PrintJobOrSayWhyNot(next.file.c_str(), buffer.held, time, job);
      if (watcher != nullptr) watcher->JobEnded(job);
    }
  } catch (const std::bad_alloc&) {
    // Not even the next job's name could be had: what is left cannot be
    // printed, and a worker that stopped here would leave the printer busy
    // for good. Each step failed before it changed anything.
    const int dropped = DropQueueAndEndWorker();
    char reason[128];
    std::snprintf(reason, sizeof reason, kQueueDroppedReason, dropped);
    platform::ReportFailure(kQueueSubject, reason);
  }
}

void PrintQueuedJobsForTesting() {
  const bool becameWorker = BecomeWorkerForTesting();
  assert(becameWorker);
  if (becameWorker) PrintJobs();
}

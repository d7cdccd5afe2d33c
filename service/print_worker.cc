#include "service/print_worker.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/console.h"
#include "platform/env.h"
#include "service/job_queue.h"
#include "service/measures.h"
#include "service/state.h"

using platform::LineOutput;

const char kNoFileMessage[] = "없는 파일입니다.\n";
const char kInkShortMessage[] = "잉크가 부족합니다...관리자에게 문의하세요\n";
const char kPaperShortMessage[] = "종이가가 부족합니다...관리자에게 문의하세요\n";
const char kInkAndPaperShortMessage[] = "잉크와 종이가 부족합니다...관리자에게 문의하세요\n";
const char kCannotCreateOutputMessage[] = "출력 파일을 만들 수 없습니다.";

namespace {

constexpr int kPagePauseMs = 1000;
constexpr int kMaxNameSuffix = 9999;  // names tried per second before giving up

// Requires: the service lock held.
bool StopRequested() { return Service().STOP_SIGNAL != 0; }

bool FileExists(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// Measures the file again, since file or supply may have changed since the
// admission check; a job that now looks printable is dropped silently.
void ReportShortage(const char* path) {
  const bool ink = InkEnough(CountInk(path));
  const bool paper = PaperEnough(CountPages(path));
  if (!ink && paper) LineOutput("%s", kInkShortMessage);
  if (ink && !paper) LineOutput("%s", kPaperShortMessage);
  if (!ink && !paper) LineOutput("%s", kInkAndPaperShortMessage);
}

// Ends a page: one sheet, a fresh clock reading, and its stamp.
void StampPage(std::FILE* out, std::tm& reading) {
  {
    std::lock_guard<std::mutex> guard(Service().lock);
    Service().supply.paper -= 1;
  }
  platform::Env& env = platform::CurrentEnv();
  reading = env.LocalTime(env.Now());
  const std::string stamp = PageStamp(reading);
  std::fprintf(out, "%s\n", stamp.c_str());
}

// The pause between pages ends at once when a stop is raised.
void PauseAfterPage() {
  ServiceState& s = Service();
  std::unique_lock<std::mutex> lock(s.lock);
  platform::CurrentEnv().WaitMs(lock, s.changed, kPagePauseMs, StopRequested);
}

// Copies up to `lines` lines of `in` to `out`. An input that ends early ends
// the job there, its last printed line stamped.
void PrintLines(std::FILE* in, std::FILE* out, std::int64_t lines, std::tm& reading) {
  ServiceState& s = Service();
  LineReader reader(in);
  std::int64_t unstamped = 0;  // lines printed since the last stamp
  for (std::int64_t i = 1; i <= lines; ++i) {
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (StopRequested()) return;
    }
    const char* line = nullptr;
    int length = 0;
    if (!reader.Next(line, length)) {
      if (unstamped > 0) StampPage(out, reading);
      return;
    }
    const PrintedLine printed = PrintedForm(line, length);
    std::fwrite(line, 1, static_cast<size_t>(printed.copied), out);
    if (printed.addsNewline) std::fputc('\n', out);
    {
      std::lock_guard<std::mutex> guard(s.lock);
      s.supply.ink -= printed.ink;
    }
    ++unstamped;
    if (i % kLinesPerPage == 0 || i == lines) {
      StampPage(out, reading);
      unstamped = 0;
      if (i == lines) return;
      PauseAfterPage();
    }
  }
}

// Prints the job of file `path`, or reports why it cannot. `reading` is the
// worker's latest clock reading, which names the output file.
void PrintJob(const char* path, std::tm& reading) {
  if (!FileExists(path)) {
    LineOutput("%s", kNoFileMessage);
    return;
  }
  if (!(InkEnough(CountInk(path)) && PaperEnough(CountPages(path)))) {
    ReportShortage(path);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(Service().lock);
    Service().printing = 1;
  }
  std::FILE* out = CreateOutputFile(reading);
  if (out == nullptr) {
    LineOutput("%s", kCannotCreateOutputMessage);
    return;
  }
  const std::int64_t lines = CountLines(path);
  std::FILE* in = std::fopen(path, "r");
  if (in != nullptr) {
    PrintLines(in, out, lines, reading);
    std::fclose(in);
  }
  std::fclose(out);
}

}  // namespace

std::string OutputFileName(const std::tm& t, int suffix) {
  char name[64];
  const int length = std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900,
                                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string result(name, static_cast<size_t>(length));
  if (suffix > 0) result += "-" + std::to_string(suffix);
  return result + ".txt";
}

std::string PageStamp(const std::tm& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return stamp;
}

std::FILE* CreateOutputFile(const std::tm& t) {
  for (int suffix = 0; suffix <= kMaxNameSuffix; ++suffix) {
    // "x": fails when the name is taken, so no earlier file is replaced.
    std::FILE* file = std::fopen(OutputFileName(t, suffix).c_str(), "wx");
    if (file != nullptr) return file;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

void PrintJobs() {
  ServiceState& s = Service();
  platform::Env& env = platform::CurrentEnv();
  std::tm reading = env.LocalTime(env.Now());
  for (;;) {
    std::string path;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (s.queueCount == 0) {
        // Decided under the lock, so a job queued from now on finds no
        // worker and starts one.
        s.printing = 0;
        s.STOP_SIGNAL = 0;
        s.workerRunning = false;
        return;
      }
      path = s.queueFile[0];
    }
    PrintJob(path.c_str(), reading);
    std::lock_guard<std::mutex> guard(s.lock);
    AdvanceQueue();
  }
}

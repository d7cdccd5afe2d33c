#include "service/print_worker.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/file.h"
#include "service/job_queue.h"
#include "service/measures.h"
#include "service/state.h"

using platform::LineOutput;

const char kNoFileMessage[] = "없는 파일입니다.\n";
const char kInkShortMessage[] = "잉크가 부족합니다...관리자에게 문의하세요\n";
const char kPaperShortMessage[] = "종이가가 부족합니다...관리자에게 문의하세요\n";
const char kInkAndPaperShortMessage[] = "잉크와 종이가 부족합니다...관리자에게 문의하세요\n";

namespace {

constexpr char kCannotCreateOutputMessage[] = "출력 파일을 만들 수 없습니다.\n";
constexpr char kCannotWriteOutputMessage[] = "출력 파일에 쓸 수 없습니다.\n";
constexpr char kCannotReadInputMessage[] = "입력 파일을 읽을 수 없습니다.\n";

constexpr int kPagePauseMs = 1000;
constexpr int kMaxNameSuffix = 9999;  // names tried per second before giving up

// Requires: the service lock held.
bool StopRequested() { return Service().STOP_SIGNAL != 0; }

void ReportShortage(bool inkEnough, bool paperEnough) {
  if (!inkEnough && paperEnough) LineOutput("%s", kInkShortMessage);
  if (inkEnough && !paperEnough) LineOutput("%s", kPaperShortMessage);
  if (!inkEnough && !paperEnough) LineOutput("%s", kInkAndPaperShortMessage);
}

// An output file being written; `ok` turns false at the first write that
// fails and stays so.
struct Output {
  std::FILE* file = nullptr;
  std::string name;
  bool ok = true;

  void Write(const char* bytes, size_t size) {
    ok = ok && std::fwrite(bytes, 1, size, file) == size;
  }
  void Flush() { ok = ok && std::fflush(file) == 0; }
};

enum class PrintEnd { kPrinted, kReadFailed, kWriteFailed };

// Ends a page: one sheet, a fresh clock reading, and its stamp, which takes
// the page to the file at once, so that an interrupted run keeps it.
void StampPage(Output& out, std::tm& reading, Supply& consumed) {
  {
    std::lock_guard<std::mutex> guard(Service().lock);
    Service().supply.paper -= 1;
  }
  consumed.paper += 1;
  platform::Env& env = platform::CurrentEnv();
  reading = env.LocalTime(env.Now());
  const std::string stamp = PageStamp(reading) + "\n";
  out.Write(stamp.data(), stamp.size());
  out.Flush();
}

// The pause between pages ends at once when a stop is raised.
void PauseAfterPage() {
  ServiceState& s = Service();
  std::unique_lock<std::mutex> lock(s.lock);
  platform::CurrentEnv().WaitMs(lock, s.changed, kPagePauseMs, StopRequested);
}

// Copies up to `lines` lines of `in` to `out`, adding to `consumed` what it
// uses. An input that ends early ends the job there, its last printed line
// stamped.
PrintEnd PrintLines(std::FILE* in, Output& out, std::int64_t lines, std::tm& reading,
                    Supply& consumed) {
  ServiceState& s = Service();
  LineReader reader(in);
  std::int64_t unstamped = 0;  // lines printed since the last stamp
  for (std::int64_t i = 1; i <= lines && out.ok; ++i) {
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (StopRequested()) break;
    }
    const char* line = nullptr;
    int length = 0;
    if (!reader.Next(line, length)) {
      if (unstamped > 0) StampPage(out, reading, consumed);
      if (reader.ReadFailed()) return out.ok ? PrintEnd::kReadFailed : PrintEnd::kWriteFailed;
      break;
    }
    const PrintedLine printed = PrintedForm(line, length);
    out.Write(line, static_cast<size_t>(printed.copied));
    if (printed.addsNewline) out.Write("\n", 1);
    {
      std::lock_guard<std::mutex> guard(s.lock);
      s.supply.ink -= printed.ink;
    }
    consumed.ink += printed.ink;
    ++unstamped;
    if (i % kLinesPerPage == 0 || i == lines) {
      StampPage(out, reading, consumed);
      unstamped = 0;
      if (i == lines || !out.ok) break;
      PauseAfterPage();
    }
  }
  return out.ok ? PrintEnd::kPrinted : PrintEnd::kWriteFailed;
}

// A job whose output could not be written leaves no cut file behind and
// gives back what it consumed, as if it had never been printed.
void DiscardFailedOutput(const Output& out, const Supply& consumed) {
  std::remove(out.name.c_str());
  {
    std::lock_guard<std::mutex> guard(Service().lock);
    Service().supply.paper += consumed.paper;
    Service().supply.ink += consumed.ink;
  }
  LineOutput("%s", kCannotWriteOutputMessage);
}

// Prints `in`, already measured, into a new output file.
void PrintAdmitted(std::FILE* in, const TextMeasures& measures, std::tm& reading) {
  {
    std::lock_guard<std::mutex> guard(Service().lock);
    Service().printing = 1;
  }
  Output out;
  out.file = CreateOutputFile(reading, out.name);
  if (out.file == nullptr) {
    LineOutput("%s", kCannotCreateOutputMessage);
    return;
  }
  Supply consumed{0, 0};
  PrintEnd end = PrintEnd::kReadFailed;
  if (std::fseek(in, 0, SEEK_SET) == 0) {
    end = PrintLines(in, out, measures.lines, reading, consumed);
  }
  if (std::fclose(out.file) != 0 && end == PrintEnd::kPrinted) end = PrintEnd::kWriteFailed;
  if (end == PrintEnd::kWriteFailed) DiscardFailedOutput(out, consumed);
  if (end == PrintEnd::kReadFailed) LineOutput("%s", kCannotReadInputMessage);
}

// Prints the job of file `path`, or reports why it cannot. The file is
// opened once: what was measured is what is printed. `reading` is the
// worker's latest clock reading, which names the output file.
void PrintJob(const char* path, std::tm& reading) {
  std::FILE* in = platform::OpenRegularFile(path);
  TextMeasures measures;
  if (in == nullptr || !MeasureStream(in, measures)) {
    if (in != nullptr) std::fclose(in);
    LineOutput("%s", kNoFileMessage);
    return;
  }
  const bool inkEnough = InkEnough(measures.ink);
  const bool paperEnough = PaperEnough(measures.pages);
  if (inkEnough && paperEnough) {
    PrintAdmitted(in, measures, reading);
  } else {
    ReportShortage(inkEnough, paperEnough);
  }
  std::fclose(in);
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

std::FILE* CreateOutputFile(const std::tm& t, std::string& name) {
  for (int suffix = 0; suffix <= kMaxNameSuffix; ++suffix) {
    name = OutputFileName(t, suffix);
    std::FILE* file = nullptr;
    switch (platform::CreateNewFile(name.c_str(), file)) {
      case platform::CreateResult::kCreated:
        return file;
      case platform::CreateResult::kNameTaken:
        continue;
      case platform::CreateResult::kFailed:
        return nullptr;
    }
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

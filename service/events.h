// What the print service tells whoever watches a run: the checks of a seed
// sweep, a trace of the run. A watcher sees events as they happen, on the
// thread they happen on, some with the service lock held: it must take no
// lock of the service and call nothing of it. Unwatched, an event costs one
// predictable branch.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct Supply;

/// How a job that reached the worker ended.
enum class JobEnd : std::uint8_t {
  kPrinted,        // every line
  kStopped,        // a stop ended it after a line, or before its first
  kNoFile,         // no regular file to read
  kShortOfSupply,  // refused: not enough paper or ink
  kCannotCreate,   // no output file could be created
  kCannotWrite,    // the output failed; the file is gone, the supply given back
  kCannotRead,     // the input failed while it printed
  kInputChanged,   // the input changed while it printed: the lines before the change printed
};
/// How many ways a job can end.
constexpr int kJobEnds = static_cast<int>(JobEnd::kInputChanged) + 1;

/// "printed", "stopped", "no such file", ...: for traces and messages.
const char* JobEndName(JobEnd end);

/// A job as the worker ended it: its file, how it ended, what it was
/// measured to need and what it consumed (after any give-back).
struct JobReport {
  std::string file;
  JobEnd end = JobEnd::kPrinted;
  std::int64_t pages = 0;  // measured; 0 when it was never measured
  std::int64_t ink = 0;
  double paperUsed = 0;
  double inkUsed = 0;
};

/// What Print did with a request.
enum class RequestAnswer : std::uint8_t {
  kAccepted,          // a print thread started for it
  kNoSuchUser,        // refused
  kCancelled,         // "return main"
  kStop,              // "stop print" while a job printed: the stop is raised
  kNothingToStop,     // "stop print" while idle
  kThreadNotStarted,  // the thread could not start: the request is lost
};

/// "accepted", "no such user", "stop", ...: for traces and checks.
const char* AnswerName(RequestAnswer answer);

class ServiceWatcher {
 public:
  virtual ~ServiceWatcher() = default;

  /* The caller's side: Print and the stop. */

  /// Print was called; PrintEnded comes after its 2 s pause.
  virtual void PrintCalled(const std::string& /*user*/, const std::string& /*file*/) {}
  /// What Print did; `request` numbers an accepted request, from 1, so that
  /// the job it became can be told (JobStarted).
  virtual void PrintAnswered(RequestAnswer /*answer*/, int /*request*/) {}
  virtual void PrintEnded() {}
  /// STOP_SIGNAL was set to `value`, by Print's stop or by the runner.
  virtual void StopSet(int /*value*/) {}

  /* Print threads and the queue. */

  /// The print thread of request `request` runs: the first event on its
  /// thread, which tells a watcher whose thread it is.
  virtual void PrintThreadBegan(int /*request*/) {}

  /// A print thread became the worker, or the worker ended; both with the
  /// service lock held, as the role changes hands.
  virtual void WorkerStarted() {}
  virtual void WorkerEnded() {}
  /// A job entered the queue, now `length` long.
  virtual void JobQueued(const std::string& /*user*/, const std::string& /*file*/, int /*length*/) {
  }
  /// A print thread found the queue full: its job is dropped.
  virtual void QueueFull(const std::string& /*user*/, const std::string& /*file*/) {}
  /// The queue's length after the worker dropped a job.
  virtual void QueueShortened(int /*length*/) {}

  /* The worker. */

  /// The worker takes the queue's head job, `user`'s `file`, of request
  /// `request` (0 when the job came some other way).
  virtual void JobStarted(const std::string& /*user*/, const std::string& /*file*/,
                          int /*request*/) {}
  /// A page's lines begin, and its stamp is written.
  virtual void PageStarted(std::int64_t /*page*/) {}
  virtual void PageEnded(std::int64_t /*page*/) {}
  /// A pause of `ms`: Print's, a page's, a recharge step's; on the thread
  /// that pauses.
  virtual void PauseStarted(int /*ms*/) {}
  virtual void PauseEnded() {}
  /// The worker found the stop raised and ends the job there.
  virtual void StopHonoured() {}
  /// The worker is done with the queue's head job.
  virtual void JobEnded(const JobReport& /*job*/) {}

  /* The supply and the administrator. */

  /// The printer's levels after a change.
  virtual void SupplyChanged(const Supply& /*levels*/) {}
  /// An administrator command, as typed.
  virtual void AdminCommandRun(const char* /*command*/) {}
  /// A recharge step added `paper` sheets and `ink` units.
  virtual void RechargeStep(int /*paper*/, int /*ink*/) {}
};

namespace service_events {
extern std::atomic<ServiceWatcher*> watcher;
}  // namespace service_events

/// The watcher of the run; null when nobody watches.
inline ServiceWatcher* Watcher() { return service_events::watcher.load(std::memory_order_relaxed); }

/// Makes `watcher` see the service's events; null stops watching. Only
/// while no print thread runs.
void WatchService(ServiceWatcher* watcher);

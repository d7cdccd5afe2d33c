// What the print service tells whoever watches a run: the checks of a seed
// sweep, a trace of the run. A watcher sees events as they happen, on the
// thread they happen on, some with the service lock held: it must take no
// lock of the service and call nothing of it. Unwatched, an event costs one
// predictable branch.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

/// How a job that reached the worker ended.
enum class JobEnd : std::uint8_t {
  kPrinted,        // every line
  kStopped,        // a stop ended it after a line, or before its first
  kNoFile,         // no regular file to read
  kShortOfSupply,  // refused: not enough paper or ink
  kCannotCreate,   // no output file could be created
  kCannotWrite,    // the output failed; the file is gone, the supply given back
  kCannotRead,     // the input failed while it printed
};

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

class ServiceWatcher {
 public:
  virtual ~ServiceWatcher() = default;

  /// A print thread became the worker, or the worker ended; both with the
  /// service lock held, as the role changes hands.
  virtual void WorkerStarted() {}
  virtual void WorkerEnded() {}
  /// A job entered the queue, now `length` long.
  virtual void JobQueued(const std::string& /*user*/, const std::string& /*file*/, int /*length*/) {
  }
  /// A print thread found the queue full: its job is dropped.
  virtual void QueueFull(const std::string& /*user*/, const std::string& /*file*/) {}
  /// The worker is done with the queue's head job.
  virtual void JobEnded(const JobReport& /*job*/) {}
};

namespace service_events {
extern std::atomic<ServiceWatcher*> watcher;
}  // namespace service_events

/// The watcher of the run; null when nobody watches.
inline ServiceWatcher* Watcher() { return service_events::watcher.load(std::memory_order_relaxed); }

/// Makes `watcher` see the service's events; null stops watching. Only
/// while no print thread runs.
void WatchService(ServiceWatcher* watcher);

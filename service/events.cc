/*
 * Holds the one watcher pointer through which the service reports its events, and gives job ends
 * and request answers their fixed English names.
 */
#include "service/events.h"

namespace service_events {
// Null from the start, so callers that test Watcher() skip their events until WatchService sets
// one.
std::atomic<ServiceWatcher*> watcher{nullptr};
}  // namespace service_events

const char* JobEndName(JobEnd end) {
  // No default label, so a compiler that checks enum switches can point out an end without a name.
  switch (end) {
    case JobEnd::kPrinted:
      return "printed";
    case JobEnd::kStopped:
      return "stopped";
    case JobEnd::kNoFile:
      return "refused: no such file";
    case JobEnd::kShortOfSupply:
      return "refused: short of paper or ink";
    case JobEnd::kCannotCreate:
      return "failed: no output file";
    case JobEnd::kCannotWrite:
      return "failed: output not written";
    case JobEnd::kCannotRead:
      return "failed: input not read";
    case JobEnd::kInputChanged:
      return "cut short: input changed";
  }
  return "?";
}

void WatchService(ServiceWatcher* watcher) {
  // Replaces the previous watcher without deleting it; ownership stays with the caller.
  service_events::watcher.store(watcher, std::memory_order_release);
}

const char* AnswerName(RequestAnswer answer) {
  switch (answer) {
    case RequestAnswer::kAccepted:
      return "accepted";
    case RequestAnswer::kNoSuchUser:
      return "no such user";
    case RequestAnswer::kCancelled:
      return "cancelled";
    case RequestAnswer::kStop:
      return "stop";
    case RequestAnswer::kNothingToStop:
      return "nothing to stop";
    case RequestAnswer::kThreadNotStarted:
      return "lost: no thread";
  }
  // Each enumerator returns above, so only a value outside them gets here.
  return "?";
}

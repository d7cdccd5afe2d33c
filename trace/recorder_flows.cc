// The recorder's arrows from a request to its job, written in the order a
// reader pairs them: each end after its start.
#include <utility>

#include "trace/recorder.h"

namespace trace {

void Recorder::FlowStarted(Event start) {
  const int request = start.flow;
  Emit(std::move(start));
  const auto waiting = flowEndsWaiting_.find(request);
  if (waiting == flowEndsWaiting_.end()) {
    flowsStarted_.insert(request);
    return;
  }
  Emit(std::move(waiting->second));
  flowEndsWaiting_.erase(waiting);
}

void Recorder::FlowEnded(Event end) {
  const int request = end.flow;
  if (flowsStarted_.erase(request) != 0) {
    Emit(std::move(end));
  } else {
    flowEndsWaiting_.emplace(request, std::move(end));
  }
}

}  // namespace trace

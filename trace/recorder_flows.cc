// The recorder's arrows from a request to its job, each written once both
// its ends are known and in the order a reader pairs them, its end after its
// start: a request that never became a job draws no arrow that ends nowhere.
#include <utility>

#include "trace/recorder.h"

namespace trace {

void Recorder::FlowStarted(Event start) {
  const int request = start.flow;
  const auto waiting = flowEndsWaiting_.find(request);
  if (waiting == flowEndsWaiting_.end()) {
    flowStartsWaiting_.emplace(request, std::move(start));
    return;
  }
  Emit(std::move(start));
  Emit(std::move(waiting->second));
  flowEndsWaiting_.erase(waiting);
}

void Recorder::FlowEnded(Event end) {
  const int request = end.flow;
  const auto waiting = flowStartsWaiting_.find(request);
  if (waiting == flowStartsWaiting_.end()) {
    flowEndsWaiting_.emplace(request, std::move(end));
    return;
  }
  Emit(std::move(waiting->second));
  Emit(std::move(end));
  flowStartsWaiting_.erase(waiting);
}

void Recorder::FlowDropped(int request) {
  flowStartsWaiting_.erase(request);
  flowEndsWaiting_.erase(request);
}

}  // namespace trace

// The recorder's span stack: spans begun on a lane and ended innermost first,
// and the open ones as they read if they ended now.
#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "trace/recorder.h"

namespace trace {

void Recorder::Begin(Event event) {
  last_ = std::max(last_, event.ts);
  const int lane = event.thread;
  lanes_[lane].open.push_back(Open{std::move(event)});
}

void Recorder::End(Kind kind, const Event& closing,
                   const std::pair<std::string, std::string>& innerEnd, PageEnd innerPageEnd) {
  std::vector<Open>& open = lanes_[closing.thread].open;
  bool found = false;
  for (const Open& span : open) found |= span.begin.kind == kind;
  // An end whose begin this lane never saw would be a fault of the service's
  // events; in a build with checks it stops here.
  assert((found || finished_ || dropped_.load()) && "a span ended that never began on its thread");
  if (!found) return;
  for (bool innermost = true; !open.empty(); innermost = false) {
    Event span = std::move(open.back().begin);
    open.pop_back();
    const bool last = span.kind == kind;
    span.phase = 'X';
    // Each span that ends here ends after the one inside it.
    const long long end = innermost ? closing.ts : Stamp(closing.thread, closing.ts);
    span.dur = end - span.ts;
    if (last) {
      span.text.insert(span.text.end(), closing.text.begin(), closing.text.end());
      span.numbers.insert(span.numbers.end(), closing.numbers.begin(), closing.numbers.end());
      if (closing.pageEnd != PageEnd::kOpen) span.pageEnd = closing.pageEnd;
      if (closing.jobEnd) span.jobEnd = closing.jobEnd;
    } else {
      if (!innerEnd.first.empty()) span.text.push_back(innerEnd);
      if (span.kind == Kind::kPage) span.pageEnd = innerPageEnd;
    }
    Emit(std::move(span));
    if (last) break;
  }
}

std::vector<Event> Recorder::ClosedAt(const Lane& lane, long long end) {
  std::vector<Event> closed;
  long long last = lane.last;
  for (auto span = lane.open.rbegin(); span != lane.open.rend(); ++span) {
    Event event = span->begin;
    event.phase = 'X';
    last = std::max(end, last + 1);
    event.dur = last - event.ts;
    closed.push_back(std::move(event));
  }
  return closed;
}

}  // namespace trace

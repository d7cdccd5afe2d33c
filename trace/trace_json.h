// A recording as Chrome's Trace Event Format, the object form: one process,
// a named track for each thread (numbered from 1), complete events for
// spans, instants, counters for the queue, paper and ink, and flows from
// each request to the job that printed it. Every event has a category and
// arguments, which strict readers ask for. Perfetto's viewer and speedscope
// load it, and DevTools' Performance panel.
//
// DevTools draws no counter of a trace's own ("C" events are Chrome's memory
// counters to it): each level's stretches at one value are written a second
// time as console.timeStamp entries on tracks of their own ("queue",
// "paper", "ink" in the group "levels"), which its panel draws.
#pragma once

#include <array>
#include <string>

#include "trace/recorder.h"

namespace trace {

/// The whole trace of `recording`.
std::string TraceJson(const Recording& recording);

/// The same in parts, for a trace written as the run goes: the start, each
/// event (separated by ",\n"), then the end with the threads' names. It
/// remembers each level's stretch until the sample that ends it.
class TraceJsonWriter {
 public:
  std::string Start() const;
  /// The event, after the level's stretch that a counter's sample ends.
  std::string EventJson(const Event& event);
  /// The last stretches, the run's span, the process's and the threads'
  /// names of `recording` (its events are not written) and the clock.
  std::string End(const Recording& recording);

 private:
  // A level's value since `from`, on the lane that set it.
  struct Stretch {
    bool open = false;
    long long from = 0;
    double value = 0;
    int lane = 0;
    std::string unit;
  };
  std::string Ended(Stretch& stretch, Level level, long long at);

  std::array<Stretch, 4> stretches_;  // by Level
};

}  // namespace trace

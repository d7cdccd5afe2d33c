// A recording as Chrome's Trace Event Format, the object form: one process,
// a named track for each thread (numbered from 1), complete events for
// spans, instants, counters for the queue, paper and ink, and flows from
// each request to the job that printed it. Every event has a category and
// arguments, which strict readers ask for. Perfetto's viewer,
// chrome://tracing and speedscope load it.
#pragma once

#include <string>

#include "trace/recorder.h"

namespace trace {

/// The whole trace of `recording`.
std::string TraceJson(const Recording& recording);

// The same in parts, for a trace written as the run goes: the start, each
// event (separated by ",\n"), then the end with the threads' names.

std::string TraceJsonStart();
std::string TraceJsonEvent(const Event& event);
/// The end: the process's and the threads' names of `recording` (its
/// events are not written) and the clock.
std::string TraceJsonEnd(const Recording& recording);

}  // namespace trace

// A recording as Chrome's Trace Event Format, the object form: one process,
// a named track for each thread, begin and end events for spans, instants,
// counters for the queue, paper and ink, and flows from each request to the
// job that printed it. Perfetto's viewer and chrome://tracing load it.
#pragma once

#include <string>

#include "trace/recorder.h"

namespace trace {

std::string TraceJson(const Recording& recording);

}  // namespace trace

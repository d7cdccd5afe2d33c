// A recording drawn as one self-contained SVG picture, 1200 px wide: a lane
// per thread with its spans (Print calls, the worker's run, jobs, pages as
// blocks labelled by file and page, pauses lighter), stops, refusals, admin
// commands and recharge steps marked, arrows from requests to their jobs,
// the queue as a step plot and paper and ink as lines below, a time axis in
// seconds and a legend. No script, no link, no font fetched.
#pragma once

#include <string>

#include "trace/recorder.h"

namespace trace {

std::string TimelineSvg(const Recording& recording);

}  // namespace trace

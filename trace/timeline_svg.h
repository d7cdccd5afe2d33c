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

/// The events a picture is drawn from, kept as a run goes and thinned as
/// they grow, so that a run of any length keeps a few thousand: marks and
/// counter samples that would share a pixel column of their lane are kept
/// once (a counter's highest and lowest level in it too), spans shorter
/// than a column once per column. Jobs and pages are all kept, so the
/// picture's counts stay exact.
class TimelineEvents final : public EventSink {
 public:
  void Take(const Event& event) override;
  const std::vector<Event>& Events() const { return events_; }

 private:
  void Thin();

  std::vector<Event> events_;
  size_t limit_ = 0;
};

}  // namespace trace

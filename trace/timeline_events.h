// What a picture of a run is drawn from, kept as the run goes: its events,
// thinned as they grow, and the counts of what it printed.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "trace/recorder.h"

namespace trace {

/// The printing of `events`, from its first page's start to its last
/// page's end; {-1, -1} when no page was printed. What the picture zooms
/// and what TimelineEvents keeps at the printing's own columns.
std::pair<long long, long long> PrintingSpan(const std::vector<Event>& events);

/// Counts what a run printed from its events, in the order a recorder
/// hands them on (a job's span after its pages'): a job's stamped pages
/// count once the job says its file stayed.
class TallyCounter {
 public:
  TallyCounter() { tally_.known = true; }
  void Count(const Event& event);
  const Tally& tally() const { return tally_; }

 private:
  // The pages of a job not ended yet: begun, and stamped.
  struct JobPages {
    size_t begun = 0;
    size_t stamped = 0;
  };
  Tally tally_;
  std::map<int, JobPages> jobPages_;  // by lane
  bool stopRaised_ = false;
};

/// The events a picture is drawn from, kept as a run goes and thinned as
/// they grow, so that a run of any length keeps a few thousand: marks and
/// counter samples that would share a pixel column of their lane are kept
/// once (a counter's highest and lowest level in it too), spans shorter
/// than a column once per column, jobs and pages too. The picture's counts
/// are taken as the events come, so they stay exact.
class TimelineEvents final : public EventSink {
 public:
  void Take(const Event& event) override;
  const std::vector<Event>& Events() const { return events_; }
  /// The run's counts, of every event taken, thinned or not.
  const Tally& Counts() const { return counter_.tally(); }

 private:
  void Thin();

  std::vector<Event> events_;
  size_t limit_ = 0;
  TallyCounter counter_;
};

}  // namespace trace

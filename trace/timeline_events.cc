#include "trace/timeline_events.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

namespace trace {
namespace {

// The pixel columns thinning keeps apart: a few to each of the picture's.
constexpr long long kColumns = 1024;
constexpr size_t kFewEvents = 4096;

}  // namespace

std::pair<long long, long long> PrintingSpan(const std::vector<Event>& events) {
  long long from = -1;
  long long to = -1;
  for (const Event& event : events) {
    if (event.phase != 'X' || event.kind != Kind::kPage) continue;
    from = from < 0 ? event.ts : std::min(from, event.ts);
    to = std::max(to, event.ts + event.dur);
  }
  return {from, to};
}

void TallyCounter::Count(const Event& event) {
  if (event.kind == Kind::kNothingToStop) ++tally_.nothingToStop;
  // A stop is raised once until it is cleared, however often it is set:
  // the runner's stop suite sets the flag six times for each stop.
  if (event.kind == Kind::kStopRaised && !stopRaised_) ++tally_.stops;
  if (event.kind == Kind::kStopRaised) stopRaised_ = true;
  if (event.kind == Kind::kStopCleared) stopRaised_ = false;
  if (event.phase == 'i') ++tally_.instants[{event.thread, event.kind}];
  if (event.phase != 'X') return;
  if (event.kind == Kind::kPage) {
    ++jobPages_[event.thread].begun;
    if (event.pageEnd == PageEnd::kCutByStop) ++tally_.cutPages;
    if (event.pageEnd == PageEnd::kStamped) ++jobPages_[event.thread].stamped;
  } else if (event.kind == Kind::kJob) {
    ++tally_.jobs;
    const JobPages pages = jobPages_[event.thread];
    jobPages_.erase(event.thread);
    // A job whose output was lost leaves none of its pages.
    if (event.jobEnd != JobEnd::kCannotWrite) tally_.wholePages += pages.stamped;
    // One stop ends the job that prints and every job that waited behind it.
    if (event.jobEnd == JobEnd::kStopped) ++(pages.begun > 0 ? tally_.jobsCut : tally_.jobsEmptied);
  }
}

void TimelineEvents::Take(const Event& event) {
  counter_.Count(event);
  events_.push_back(event);
  if (events_.size() <= std::max(limit_, kFewEvents)) return;
  Thin();
  limit_ = 2 * events_.size();
}

void TimelineEvents::Thin() {
  long long end = 1;
  // The printing, from its first page to its last: what happens there is
  // kept at the printing's own columns, so that a picture can show it
  // apart when it is a small part of the run.
  const std::pair<long long, long long> printing = PrintingSpan(events_);
  long long workFrom = printing.first;
  long long workTo = printing.second;
  for (const Event& event : events_) end = std::max(end, event.ts + event.dur);
  const long long runColumn = std::max(1LL, end / kColumns);
  const long long workColumn = std::max(1LL, (workTo - workFrom) / kColumns);
  // With a margin either side: the printing goes on as the run does, and
  // a picture shows it with a margin.
  const long long margin = (workTo - workFrom) / 4;
  workFrom = workFrom < 0 ? -1 : std::max(0LL, workFrom - margin);
  workTo += margin;
  // An event's column: of the printing's when it lies there (numbered
  // below 0), else of the run's; and that column's width.
  const auto columnOf = [&](long long ts) {
    if (workFrom >= 0 && ts >= workFrom && ts <= workTo) {
      return std::make_pair(-1 - (ts - workFrom) / workColumn, workColumn);
    }
    return std::make_pair(ts / runColumn, runColumn);
  };
  // Per counter and column: the samples a reader needs.
  std::map<std::pair<std::string, long long>, SampleRange> samples;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (events_[i].phase != 'C') continue;
    samples[{events_[i].name, columnOf(events_[i].ts).first}].Add(
        i, events_[i].numbers.front().second);
  }
  std::vector<bool> keep(events_.size(), false);
  for (const auto& [key, range] : samples) {
    for (const size_t i : {range.first, range.low, range.high, range.last}) keep[i] = true;
  }
  // Other marks and short spans: the first of a kind in a lane's column.
  std::set<std::tuple<int, char, std::string, long long>> seen;
  std::set<int> flows;  // the requests whose arrow is kept
  for (size_t i = 0; i < events_.size(); ++i) {
    const Event& event = events_[i];
    if (event.phase == 'C') continue;
    const auto [column, width] = columnOf(event.ts);
    if (event.phase == 'X' && event.dur >= width) {
      keep[i] = true;
    } else if (event.phase == 'f') {
      keep[i] = flows.count(event.flow) != 0;
    } else {
      // A span too short for a column stands for its kind there; a mark
      // keeps its name (a refusal, a stop, an admin command).
      const std::string name =
          event.phase == 'X' ? std::to_string(static_cast<int>(event.kind)) : event.name;
      keep[i] = seen.insert({event.thread, event.phase, name, column}).second;
      if (keep[i] && event.phase == 's') flows.insert(event.flow);
    }
  }
  std::vector<Event> thinned;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (keep[i]) thinned.push_back(std::move(events_[i]));
  }
  events_.swap(thinned);
}

}  // namespace trace

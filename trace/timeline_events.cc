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

void TallyCounter::Count(const Event& event) {
  if (event.kind == Kind::kStopHonoured) ++tally_.stops;
  if (event.phase == 'i') ++tally_.instants[{event.thread, event.kind}];
  if (event.phase != 'X') return;
  if (event.kind == Kind::kPage) {
    if (event.pageEnd == PageEnd::kCutByStop) ++tally_.cutPages;
    if (event.pageEnd == PageEnd::kStamped) ++stampedPages_[event.thread];
  } else if (event.kind == Kind::kJob) {
    ++tally_.jobs;
    const size_t stamped = stampedPages_[event.thread];
    stampedPages_.erase(event.thread);
    // A job whose output was lost leaves none of its pages.
    if (event.jobEnd != JobEnd::kCannotWrite) tally_.wholePages += stamped;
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
  for (const Event& event : events_) end = std::max(end, event.ts + event.dur);
  const long long column = std::max(1LL, end / kColumns);
  // Per counter and column: the samples a reader needs.
  std::map<std::pair<std::string, long long>, SampleRange> samples;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (events_[i].phase != 'C') continue;
    samples[{events_[i].name, events_[i].ts / column}].Add(i, events_[i].numbers.front().second);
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
    if (event.phase == 'X' && event.dur >= column) {
      keep[i] = true;
    } else if (event.phase == 'f') {
      keep[i] = flows.count(event.flow) != 0;
    } else {
      // A span too short for a column stands for its kind there; a mark
      // keeps its name (a refusal, a stop, an admin command).
      const std::string name =
          event.phase == 'X' ? std::to_string(static_cast<int>(event.kind)) : event.name;
      keep[i] = seen.insert({event.thread, event.phase, name, event.ts / column}).second;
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

// The recorder's counters: the samples of one level at one instant held
// until a later instant shows which of them a reader needs.
#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "trace/recorder.h"

namespace trace {

const char* LevelName(Level level) {
  switch (level) {
    case Level::kQueue:
      return "queue";
    case Level::kPaper:
      return "paper";
    case Level::kInk:
      return "ink";
    case Level::kNone:
      break;
  }
  return "";
}

void Recorder::Counter(Level level, const char* key, double value) {
  Event event = Make('C', Kind::kCounter, LevelName(level));
  event.level = level;
  event.numbers = {{key, value}};
  Pending& pending = counters_[LevelName(level)];
  if (!pending.samples.empty() && pending.samples.front().ts != event.ts) FlushCounter(pending);
  last_ = std::max(last_, event.ts);
  pending.samples.push_back(std::move(event));
}

// Of the samples of one instant, a viewer needs where the line comes from
// and goes to, and the highest and lowest it reached there: the others lie
// on the step between them.
void Recorder::FlushCounter(Pending& pending) {
  std::vector<Event>& samples = pending.samples;
  SampleRange range;
  for (size_t i = 0; i < samples.size(); ++i) range.Add(i, samples[i].numbers[0].second);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (range.Keeps(i)) Emit(samples[i]);
  }
  samples.clear();
}

}  // namespace trace

/*
 * Builds the scheduler's rule from the options, pairing one chooser with a time model.
 */
#include "sim/schedule.h"

namespace sim {
namespace virtual_time {

ScheduleRule NewRule(const VirtualTimeOptions& options) {
  // The machine's rule comes complete, its chooser left null so that clocks decide.
  if (options.schedule == Schedule::kMachine) return NewMachine(options);
  ScheduleRule rule;
  // The base model is not paced, so the chooser alone orders the runnable threads.
  rule.time = std::make_unique<TimeModel>();
  switch (options.schedule) {
    case Schedule::kPriorities:
      rule.chooser = NewPriorities(options);
      break;
    case Schedule::kBounded:
      rule.chooser = NewBounded(options);
      break;
    case Schedule::kRandomWalk:
    case Schedule::kMachine:
      rule.chooser = NewRandomWalk(options);
      break;
  }
  return rule;
}

}  // namespace virtual_time
}  // namespace sim

#include "sim/schedule.h"

namespace sim {
namespace virtual_time {

std::unique_ptr<ScheduleRule> NewRule(const VirtualTimeOptions& options) {
  switch (options.schedule) {
    case Schedule::kPriorities:
      return NewPriorities(options);
    case Schedule::kMachine:
      return NewMachine(options);
    case Schedule::kBounded:
      return NewBounded(options);
    case Schedule::kRandomWalk:
      break;
  }
  return NewRandomWalk(options);
}

}  // namespace virtual_time
}  // namespace sim

// What the two halves of the threads share: while a simulation runs, its
// scheduler starts, sleeps and yields the program's threads.
#include "platform/thread.h"

#include "platform/virtual_time_hooks.h"

namespace platform {

bool StartThread(std::function<void()> body) {
  if (virtual_time::Running()) return virtual_time::StartThread(std::move(body));
  return StartSystemThread(std::move(body));
}

void SleepThread(int ms) {
  if (virtual_time::Running()) return virtual_time::SleepFor(ms);
  SleepSystemThread(ms);
}

void YieldThread() {
  if (virtual_time::Running()) return virtual_time::YieldTurn();
  YieldSystemThread();
}

}  // namespace platform

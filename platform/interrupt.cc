#include "platform/interrupt.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<void (*)()> interruptAction{nullptr};
std::atomic<bool> ran{false};

}  // namespace

void OnInterrupt(void (*action)()) {
  interruptAction.store(action);
  ListenForInterrupt();
}

void RunInterruptAction() {
  void (*action)() = interruptAction.load();
  if (action != nullptr && !ran.exchange(true)) action();
}

}  // namespace platform

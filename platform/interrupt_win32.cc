// The Windows half: the console calls the handler on a thread of its own;
// once the action has run, the handler declines, and the system's default
// ends the process.
#include <windows.h>

#include <atomic>

#include "platform/interrupt.h"

namespace platform {
namespace {

std::atomic<void (*)()> interruptAction{nullptr};
std::atomic<bool> ran{false};

BOOL WINAPI OnConsoleEvent(DWORD) {
  RunInterruptAction();
  return FALSE;
}

}  // namespace

void RunInterruptAction() {
  void (*action)() = interruptAction.load();
  if (action != nullptr && !ran.exchange(true)) action();
}

void OnInterrupt(void (*action)()) {
  interruptAction.store(action);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace platform

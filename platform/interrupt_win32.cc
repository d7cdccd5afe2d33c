// The Windows half: the console calls the handler on a thread of its own;
// once the action has run, the handler declines, and the system's default
// ends the process.
#include <windows.h>

#include "platform/interrupt.h"

namespace platform {
namespace {

BOOL WINAPI OnConsoleEvent(DWORD) {
  RunInterruptAction();
  return FALSE;
}

}  // namespace

void ListenForInterrupt() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace platform

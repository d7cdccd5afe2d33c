// The Windows half: the console calls the handler on a thread of its own;
// once the action has run, the handler ends the process with the status
// the system's default gives, which Wine's default does not.
#include <windows.h>

#include <cstdlib>

#include "platform/interrupt.h"
#include "platform/interrupt_native.h"

namespace platform {
namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
  NoteInterruptRequest(static_cast<int>(event) + 1);
  RunInterruptAction();
  EndByRequest(static_cast<int>(event) + 1);
}

}  // namespace

// The console's handler is called on a thread of its own whenever it comes,
// so there is nothing to hold back.
void HoldInterrupts() {}

void ReleaseInterrupts() {}

bool InterruptPending() { return false; }

bool ListenForInterrupt() { return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0; }

const char* NameOfRequest(int request) {
  switch (request - 1) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
      return "the console's close";
    default:
      return "the system's shutdown";
  }
}

void EndByRequest(int) {
  // The status the system's default gives a console stopped by Ctrl-C.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace platform

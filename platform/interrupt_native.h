// What each half of the interrupt (interrupt_posix.cc, interrupt_win32.cc)
// gives the shared part (interrupt.cc). Only platform/interrupt*.cc include
// this.
#pragma once

namespace platform {

/// True when a request to stop waits, held, to be taken.
bool InterruptPending();

/// Takes the requests to stop, calls RunInterruptAction for the first, then
/// ends the program as the request would have. False when no listener
/// could start (the requests then act as they did before).
bool ListenForInterrupt();
/// Ends the program by the request `request`, as its default would have.
[[noreturn]] void EndByRequest(int request);

/// Notes the request to stop that was taken, before its action runs.
void NoteInterruptRequest(int request);

/// The name of the request `request` as its half numbers them.
const char* NameOfRequest(int request);

}  // namespace platform

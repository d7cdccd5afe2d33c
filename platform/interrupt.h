// What the program does when it ends before its time: asked to stop (Ctrl-C,
// SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and the console's
// close), or deadlocked in virtual time. The action runs once, on a thread
// outside the program's own, and the program then ends as it would have.
#pragma once

namespace platform {

/// Runs `action` when the program is asked to stop, then ends it as the
/// request would have. Call first thing in main, before any thread starts:
/// the request is taken from every thread and handled on one of its own.
void OnInterrupt(void (*action)());

/// Runs the action given to OnInterrupt, if any and if it has not run; for
/// a program that ends on its own accord, e.g. on a deadlock.
void RunInterruptAction();

/// Each half's own: takes the requests to stop and calls RunInterruptAction
/// for the first, then ends the program as the request would have.
void ListenForInterrupt();

}  // namespace platform

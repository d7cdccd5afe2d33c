// What the program does when it ends before its time: asked to stop (Ctrl-C,
// SIGTERM, SIGHUP, Ctrl-\, and every other signal whose default ends a
// process and that no fault of the program raises; on Windows Ctrl-C,
// Ctrl-Break and the console's close), or deadlocked in virtual time. The action runs once, on a
// thread outside the program's own, and the program then ends as it would have.
#pragma once

namespace platform {

/// Holds back the requests to stop that the program was not started to
/// ignore, so that one that comes before OnInterrupt is taken by it, not
/// lost with the run's story. Call first thing in main.
void HoldInterrupts();
/// Lets held requests act as they would have, for a run that takes none.
void ReleaseInterrupts();

/// Runs `action` when the program is asked to stop, then ends it as the
/// request would have. A request that the program was started to ignore
/// (nohup, a background job's Ctrl-C) stays ignored. Call on the program's
/// first thread before it starts any other: the requests are taken from
/// every thread and handled on one of its own.
void OnInterrupt(void (*action)());

/// Runs the action given to OnInterrupt, if any and if it has not run; a
/// caller that comes while another runs it returns once it has run. For a
/// program that ends on its own accord, e.g. on a deadlock.
void RunInterruptAction();

/// Runs `end`, the program's own end of a run, in place of the action, unless
/// the action has run; when it is running, returns once it has run. Either
/// way, the action never runs afterwards.
void RunEndInsteadOfInterruptAction(void (*end)());

/// Ends the program as the request to stop that it took would have (by
/// that signal), when it took one; returns otherwise. For a program that
/// finished its own end while a request came, so that its exit status
/// still tells it was stopped.
void EndIfInterrupted();

/// True once the program was asked to stop, whether or not the request
/// was taken yet: a wait of the program's own ends on it.
bool InterruptRequested();

/// The name of the request to stop that the program took ("SIGTERM",
/// "Ctrl-C"), for the run's story; empty when it took none.
const char* InterruptName();

}  // namespace platform

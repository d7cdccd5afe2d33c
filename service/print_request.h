// Print requests: Print accepts, cancels, stops or refuses a request and
// starts a detached print thread for each accepted one; the thread queues the
// job behind a running worker or becomes the worker. Also the status display
// and the drain point that waits for print threads to end.
#pragma once

#include <string>

#include "service/state.h"

/// What Print does with console input typed but not read yet: the runner
/// reads none and drops it; the console reads its commands there, and a
/// line typed ahead is a command still to run.
enum class TypedInput { kDiscard, kKeep };

/// The users' entry to the printer: cancels, stops, refuses an unregistered
/// user, or starts a print thread for the request. Always pauses 2000 ms
/// before returning.
void Print(const char* UserName, const char* FileName, TypedInput typed = TypedInput::kDiscard);

/// The print thread's body, with its own copy of the request; `request`
/// numbers it for a watcher.
void PrintThread(const std::string& user, const std::string& file, int request = 0);

/// Shows whether the printer is printing or stopped; nothing when idle.
void PrintStatus();
/// The same line for a reading already taken, for a display that shows more
/// of the same moment.
void PrintStatusOf(const PrinterSnapshot& status);

/// Lets print threads finish before the program ends: waits a few seconds,
/// then raises STOP_SIGNAL and waits again, so that every output file is
/// complete up to its last printed line and closed.
void DrainPrintThreads();

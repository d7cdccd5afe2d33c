// A joinable thread's own record, as each half of the threads keeps it:
// the simulated thread while a simulation runs it, else the system's.
// Only platform/thread*.cc include this.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

#include <functional>

#include "platform/thread.h"

namespace platform {

struct JoinableThread::Native {
  void* simulated = nullptr;  // the simulation's handle of a thread it started
#if defined(_WIN32)
  HANDLE handle = nullptr;
#else
  std::thread thread;
#endif
};

/// Each half's own: starts `body` on a system thread of `native` (aborting
/// when none can start), and joins it when it was started.
void StartSystemJoinable(JoinableThread::Native& native, std::function<void()> body);
void JoinSystemJoinable(JoinableThread::Native& native);

}  // namespace platform

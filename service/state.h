// The print service's process-wide state: one ServiceState, created with its
// start values on first use and never destroyed. `lock` guards the supply, the
// job queue, the current request and the flags, which the runner and print
// threads share; the registry belongs to the runner's thread.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>

constexpr int kMaxUsers = 100;        // registry entries
constexpr int kUserNameSize = 10;     // bytes of a registry row: 9 of name, 1 terminator
constexpr int kQueueSlots = 5;        // job queue slots
constexpr double kStartPaper = 100;   // sheets
constexpr double kStartInk = 300000;  // ink units
constexpr int kStartUserCount = 3;

/// Paper in sheets and ink in units; a level or a recharge request.
struct Supply {
  double paper;
  double ink;
};

/// The registry: references to user names, normally the rows of the runner's
/// registry storage. Entries 0 to userCount - 1 are in use.
using UserEntries = std::array<char*, kMaxUsers>;

struct ServiceState {
  /* Registry: the runner's thread only. */
  UserEntries UserList{};
  int userCount = kStartUserCount;

  /* Shared with print threads: every field below is guarded by `lock`. */
  std::mutex lock;
  std::condition_variable changed;  // notified when a flag or the thread count changes

  Supply supply{kStartPaper, kStartInk};

  std::array<std::string, kQueueSlots> queueUser;  // user names of queued jobs, head first
  std::array<std::string, kQueueSlots> queueFile;  // their file names
  int queueCount = 0;

  std::string currentUser;  // the current request, set by the runner
  std::string currentFile;

  unsigned char printing = 0;     // 1 from a job's admission until the worker's queue is empty
  unsigned char STOP_SIGNAL = 0;  // 1 asks the print worker to stop
  bool workerRunning = false;     // a print thread is running PrintJobs
  int printThreads = 0;           // print threads started and not yet ended
};

/// The process's single service state.
ServiceState& Service();

/// Puts every field back to its start value and leaves the registry entries
/// empty. For tests; only while no print thread runs.
void ResetServiceState();

/// Sets STOP_SIGNAL and wakes a print worker that is pausing between pages.
void SetStopSignal(unsigned char value);
/// The current value of STOP_SIGNAL.
unsigned char StopSignal();

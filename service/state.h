// The print service's process-wide state, one ServiceState created with its
// start values on first use and never destroyed, and the named operations
// that change its shared part. The registry belongs to the runner's thread;
// everything else is guarded by `lock`, which only the operations here take
// (the job queue's operations run under it, called from here).
//
// Lock order: the service lock, then the standard output's lock (the queue echo and
// the print thread's messages print under the service lock).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "service/job_queue.h"
#include "service/supply.h"

constexpr int kMaxUsers = 100;        // registry entries
constexpr int kUserNameSize = 10;     // bytes of a registry row: 9 of name, 1 terminator
constexpr double kStartPaper = 100;   // sheets
constexpr double kStartInk = 300000;  // ink units
constexpr int kStartUserCount = 3;

/// The registry: references to user names, normally the rows of the runner's
/// registry storage. Entries 0 to userCount - 1 are in use.
using UserEntries = std::array<char*, kMaxUsers>;

/// What the printer does: one value, so that no impossible pair of flags
/// (printing with no worker) can be written.
enum class PrinterState {
  kIdle,      // no print thread runs PrintJobs
  kWorking,   // a print thread runs PrintJobs, no job admitted yet
  kPrinting,  // `printing`: from a job's admission until the queue empties
};

struct ServiceState {
  /* Registry: the runner's thread only. */
  UserEntries UserList{};
  int userCount = kStartUserCount;

  /* Shared by the runner and print threads. */
  platform::Mutex lock;
  platform::CondVar changed;  // notified when STOP_SIGNAL or printThreads changes

  Supply supply GUARDED_BY(lock){kStartPaper, kStartInk};

  JobQueue queue GUARDED_BY(lock);

  std::string currentUser GUARDED_BY(lock);  // the current request, set by the runner
  std::string currentFile GUARDED_BY(lock);

  PrinterState printer GUARDED_BY(lock) = PrinterState::kIdle;
  unsigned char STOP_SIGNAL GUARDED_BY(lock) = 0;  // 1 asks the print worker to stop
  int printThreads GUARDED_BY(lock) = 0;           // print threads started and not yet ended

  /* The job being printed, for the status display. */
  std::string jobFile GUARDED_BY(lock);  // empty while no job prints
  std::int64_t jobPages GUARDED_BY(lock) = 0;
  std::int64_t jobPage GUARDED_BY(lock) = 0;  // the page it is on, 1 to jobPages
};

/// The process's single service state.
ServiceState& Service();

/* The runner. */

/// A print request: who asks to print which file.
struct PrintRequest {
  std::string user;
  std::string file;
};

void SetCurrentRequest(const char* user, const char* file) EXCLUDES(Service().lock);
PrintRequest CurrentRequest() EXCLUDES(Service().lock);

/// Sets STOP_SIGNAL and wakes a print worker that is pausing between pages.
void SetStopSignal(unsigned char value) EXCLUDES(Service().lock);
unsigned char StopSignal() EXCLUDES(Service().lock);

/* Print requests and print threads. */

/// Raises the stop when a job is printing; false when none is.
bool RaiseStopIfPrinting() EXCLUDES(Service().lock);

enum class ThreadRole {
  kWorker,   // no worker ran: the job is queued and this thread prints
  kQueued,   // queued behind the running worker, told its place
  kDropped,  // the queue was full, and the thread said so
};

/// Queues a print thread's job behind the running worker, or makes the
/// thread the worker, in one step: a second worker never starts and no job
/// waits behind a worker that is ending.
ThreadRole QueueOrBecomeWorker(const std::string& user, const std::string& file, int request = 0)
    EXCLUDES(Service().lock);

/// Counts print threads so that the end of the program can wait for them.
void CountPrintThreadStart() EXCLUDES(Service().lock);
void CountPrintThreadEnd() EXCLUDES(Service().lock);
/// Waits up to `ms` (real) milliseconds until no print thread runs; true
/// when none does.
bool WaitForPrintThreads(int ms) EXCLUDES(Service().lock);

/// The printer as the status displays show it, all read at one moment.
struct PrinterSnapshot {
  bool printing;
  bool stopped;  // STOP_SIGNAL is raised
  Supply supply;
  std::vector<PrintRequest> queue;  // head first
  std::string jobFile;              // the job being printed; empty when none is
  std::int64_t jobPages;
  std::int64_t jobPage;  // the page it is on
};
PrinterSnapshot ReadPrinterSnapshot() EXCLUDES(Service().lock);

/* The print worker. */

/// The queue's head job as the worker takes it.
using NextJob = QueuedJob;
/// The queue's head job; false, when the queue is empty, after ending the
/// worker (printing and STOP_SIGNAL cleared), so that a job queued from then
/// on starts a new one.
bool TakeNextJob(NextJob& next) EXCLUDES(Service().lock);
// TakeNextJob, FinishJob and every other operation here that copies a name
// copy it before they change anything: memory that cannot be had throws
// std::bad_alloc with the state as it was.
/// Drops the head job, loads the next into the current request and, in the
/// same step, takes it as TakeNextJob does: a request never finds a worker
/// between its last job and its end.
bool FinishJob(NextJob& next) EXCLUDES(Service().lock);
/// Ends the worker with its queue dropped, for a worker that cannot go on
/// for want of memory: it allocates nothing, so it cannot fail. Returns the
/// number of jobs dropped, the one printing included.
int DropQueueAndEndWorker() noexcept EXCLUDES(Service().lock);
/// Marks the printer printing: the job of `file`, `pages` long, passed its
/// checks and is on its first page.
void AdmitJob(const std::string& file, std::int64_t pages) EXCLUDES(Service().lock);
/// Charges the ink of a printed line; true when a stop has been raised.
bool ChargeLine(int ink) EXCLUDES(Service().lock);
/// Charges the sheet of a finished page; the job goes on to its next page.
void ChargeSheet() EXCLUDES(Service().lock);
/// The pause after a page, cut short by a stop; true when stopped.
bool PauseUnlessStopped(int ms) EXCLUDES(Service().lock);
/// Gives back what a job consumed, for a job whose print was lost.
void GiveBack(const Supply& consumed) EXCLUDES(Service().lock);

/* Supply levels. */

/// The printer's levels now.
Supply PrinterLevels() EXCLUDES(Service().lock);
/// Adds to the printer's levels.
void AddToPrinterSupply(double paper, double ink) EXCLUDES(Service().lock);
/// Sets the printer's levels, for a front-end that starts it elsewhere.
void SetPrinterLevels(const Supply& levels) EXCLUDES(Service().lock);

// For testing.

/// Puts every field back to its start value and leaves the registry entries
/// empty. Only while no print thread runs.
void ResetServiceState() EXCLUDES(Service().lock);
/// Makes the calling thread the worker, as QueueOrBecomeWorker does for a
/// print thread that finds none; false when a worker runs.
bool BecomeWorkerForTesting() EXCLUDES(Service().lock);

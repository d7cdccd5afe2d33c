/*
 * Keeps the printer's shared state behind one lock and moves it through a worker's run. A request
 * that finds the printer idle is queued and its thread becomes the worker; later ones queue behind
 * it or are dropped. The worker calls TakeNextJob once, then for each job AdmitJob, the charges
 * and pauses, and FinishJob, until one of the two job calls returns false. The job in hand stays
 * at the head of the queue until FinishJob removes it. Watchers are called with the lock held,
 * while waiters are notified after it is released.
 */
#include "service/state.h"

#include "platform/env.h"
#include "platform/standard_output.h"
#include "service/events.h"

using platform::MutexLock;
using platform::PlainOutput;

namespace {

constexpr char kWaitingMessage[] = "대기 %d번입니다\n";
constexpr char kQueueFullMessage[] = "대기열 초과입니다.";

// Wakes whoever waits on a flag or the thread count.
void NotifyChanged() { Service().changed.NotifyAll(); }

// The one setter of the stop, for both who raise it; the caller notifies
// once it lets the lock go.
void SetStopLocked(unsigned char value) REQUIRES(Service().lock) {
  Service().STOP_SIGNAL = value;
  if (ServiceWatcher* watcher = Watcher()) watcher->StopSet(value);
}

}  // namespace

ServiceState& Service() {
  // Never destroyed: detached print threads may still use it while the
  // process's static objects are torn down.
  static ServiceState* state = new ServiceState;
  return *state;
}

// The lock is declared after both copies, so it is released before they are destroyed: the old
// texts swapped into them are freed outside it.
void SetCurrentRequest(const char* user, const char* file) {
  // Both copied before either changes.
  std::string newUser(user);
  std::string newFile(file);
  MutexLock lock(&Service().lock);
  Service().currentUser.swap(newUser);
  Service().currentFile.swap(newFile);
}

PrintRequest CurrentRequest() {
  MutexLock lock(&Service().lock);
  return PrintRequest{Service().currentUser, Service().currentFile};
}

void SetStopSignal(unsigned char value) {
  {
    MutexLock lock(&Service().lock);
    SetStopLocked(value);
  }
  NotifyChanged();
}

unsigned char StopSignal() {
  MutexLock lock(&Service().lock);
  return Service().STOP_SIGNAL;
}

// Checked and set in one lock block: the worker cannot end in between and leave a stop behind for
// the next run. A worker that has admitted no job yet is kWorking, not kPrinting, so it gets no
// stop from here.
bool RaiseStopIfPrinting() {
  {
    MutexLock lock(&Service().lock);
    if (Service().printer != PrinterState::kPrinting) return false;
    SetStopLocked(1);
  }
  NotifyChanged();
  return true;
}

ThreadRole QueueOrBecomeWorker(const std::string& user, const std::string& file, int request) {
  MutexLock lock(&Service().lock);
  ServiceWatcher* watcher = Watcher();
  if (Service().printer == PrinterState::kIdle) {
    // Queued first: a job that cannot be queued leaves the printer idle.
    EnqueueJob(Service().queue, user, file, request);
    // AdmitJob turns this into kPrinting once a job has passed its checks.
    Service().printer = PrinterState::kWorking;
    if (watcher != nullptr) {
      watcher->WorkerStarted();
      watcher->JobQueued(user, file, Service().queue.queueCount);
    }
    return ThreadRole::kWorker;
  }
  if (Service().queue.queueCount < kQueueSlots) {
    // The count before queuing is the number shown, since the head job is the one in hand: with
    // one job printing and none waiting, the newcomer is number 1.
    PlainOutput(kWaitingMessage, Service().queue.queueCount);
    EnqueueJob(Service().queue, user, file, request);
    if (watcher != nullptr) watcher->JobQueued(user, file, Service().queue.queueCount);
    return ThreadRole::kQueued;
  }
  PlainOutput("%s", kQueueFullMessage);
  if (watcher != nullptr) watcher->QueueFull(user, file);
  return ThreadRole::kDropped;
}

// Notifies nobody, because waiters wait for a count of zero and a rise cannot bring that about.
void CountPrintThreadStart() {
  MutexLock lock(&Service().lock);
  ++Service().printThreads;
}

void CountPrintThreadEnd() {
  {
    MutexLock lock(&Service().lock);
    --Service().printThreads;
  }
  NotifyChanged();
}

bool WaitForPrintThreads(int ms) {
  MutexLock lock(&Service().lock);
  // The stop flag shares this condition variable, so a wakeup may concern something else; the
  // count decides.
  return Service().changed.WaitFor(Service().lock, ms, [] {
    Service().lock.AssertHeld();
    return Service().printThreads == 0;
  });
}

PrinterSnapshot ReadPrinterSnapshot() {
  MutexLock lock(&Service().lock);
  PrinterSnapshot snapshot{};
  snapshot.printing = Service().printer == PrinterState::kPrinting;
  snapshot.stopped = Service().STOP_SIGNAL != 0;
  snapshot.supply = Service().supply;
  snapshot.jobFile = Service().jobFile;
  snapshot.jobPages = Service().jobPages;
  snapshot.jobPage = Service().jobPage;
  // Entry 0 is the worker's current job, not a waiting one.
  for (int i = 0; i < Service().queue.queueCount; ++i) {
    snapshot.queue.push_back(
        PrintRequest{Service().queue.jobs[i].user, Service().queue.jobs[i].file});
  }
  return snapshot;
}

namespace {

// The head job's file, or, when the queue is empty, the worker's end: in the
// caller's lock block, so that no request can find a worker that has nothing
// left to print.
void EndWorker() REQUIRES(Service().lock) {
  // The stop is cleared here and not between jobs, so one stop covers the whole queue: raised
  // during the first of three jobs, it also ends the other two before their first line.
  Service().printer = PrinterState::kIdle;
  // Through the one setter, so that a watcher hears the stop cleared.
  if (Service().STOP_SIGNAL != 0) SetStopLocked(0);
  if (ServiceWatcher* watcher = Watcher()) watcher->WorkerEnded();
}

bool HeadJobOrEndWorker(NextJob& next) REQUIRES(Service().lock) {
  if (Service().queue.queueCount > 0) {
    next = Service().queue.jobs[0];
    return true;
  }
  EndWorker();
  return false;
}

}  // namespace

bool TakeNextJob(NextJob& next) {
  bool more = false;
  {
    MutexLock lock(&Service().lock);
    more = HeadJobOrEndWorker(next);
  }
  if (!more) NotifyChanged();
  return more;
}

bool FinishJob(NextJob& next) {
  bool more = false;
  {
    MutexLock lock(&Service().lock);
    // The job after it is copied before anything changes: a copy that
    // fails for want of memory leaves the job finished not at all.
    NextJob following;
    // Slot 0 still holds the finished job, so the next one is in slot 1.
    if (Service().queue.queueCount > 1) following = Service().queue.jobs[1];
    AdvanceQueue(Service().queue, Service().currentUser, Service().currentFile);
    Service().jobFile.clear();
    Service().jobPages = 0;
    Service().jobPage = 0;
    if (ServiceWatcher* watcher = Watcher()) watcher->QueueShortened(Service().queue.queueCount);
    more = Service().queue.queueCount > 0;
    if (more) {
      next = std::move(following);
    } else {
      EndWorker();
    }
  }
  if (!more) NotifyChanged();
  return more;
}

// Runs after an allocation has failed, so it only clears and never copies a job. The count
// returned includes the job in hand.
int DropQueueAndEndWorker() noexcept {
  int dropped = 0;
  {
    MutexLock lock(&Service().lock);
    dropped = Service().queue.queueCount;
    for (QueuedJob& job : Service().queue.jobs) job = QueuedJob{};
    Service().queue.queueCount = 0;
    Service().jobFile.clear();
    Service().jobPages = 0;
    Service().jobPage = 0;
    EndWorker();
  }
  NotifyChanged();
  return dropped;
}

void AdmitJob(const std::string& file, std::int64_t pages) {
  std::string name(file);  // copied before anything changes
  MutexLock lock(&Service().lock);
  Service().printer = PrinterState::kPrinting;
  Service().jobFile.swap(name);
  Service().jobPages = pages;
  // The page in progress, counted from 1; an empty file has none and shows 0.
  Service().jobPage = pages > 0 ? 1 : 0;
}

bool ChargeLine(int ink) {
  MutexLock lock(&Service().lock);
  Service().supply.ink -= ink;
  if (ServiceWatcher* watcher = Watcher()) watcher->SupplyChanged(Service().supply);
  // Read in the same lock block as the charge: a stop raised while a line prints takes effect once
  // that line is paid for.
  return Service().STOP_SIGNAL != 0;
}

void ChargeSheet() {
  MutexLock lock(&Service().lock);
  Service().supply.paper -= 1;
  // Held at the last page: a job of three pages shows 1, 2, 3 and stays at 3 after its final
  // sheet.
  if (Service().jobPage < Service().jobPages) ++Service().jobPage;
  if (ServiceWatcher* watcher = Watcher()) watcher->SupplyChanged(Service().supply);
}

bool PauseUnlessStopped(int ms) {
  MutexLock lock(&Service().lock);
  platform::CurrentEnv().WaitMs(Service().lock, Service().changed, ms, [] {
    Service().lock.AssertHeld();
    return Service().STOP_SIGNAL != 0;
  });
  // Read from the flag, not from the wait's outcome, so a stop that arrives just as the time runs
  // out still counts.
  return Service().STOP_SIGNAL != 0;
}

// Adds to the present levels instead of restoring earlier ones, which keeps a recharge made
// meanwhile: 50 sheets less 2 used plus 10 recharged is 58, and giving back makes 60.
void GiveBack(const Supply& consumed) { AddToPrinterSupply(consumed.paper, consumed.ink); }

Supply PrinterLevels() {
  MutexLock lock(&Service().lock);
  return Service().supply;
}

void AddToPrinterSupply(double paper, double ink) {
  MutexLock lock(&Service().lock);
  Service().supply.paper += paper;
  Service().supply.ink += ink;
  if (ServiceWatcher* watcher = Watcher()) watcher->SupplyChanged(Service().supply);
}

void SetPrinterLevels(const Supply& levels) {
  MutexLock lock(&Service().lock);
  Service().supply = levels;
  if (ServiceWatcher* watcher = Watcher()) watcher->SupplyChanged(Service().supply);
}

// Requires that no print thread is running: the user list is written before the lock is taken, and
// a thread ending later would take the zeroed count to -1, which WaitForPrintThreads does not
// accept as finished. Watchers and waiters are told nothing.
void ResetServiceState() {
  ServiceState& s = Service();
  s.UserList.fill(nullptr);
  s.userCount = kStartUserCount;
  MutexLock lock(&s.lock);
  s.supply = Supply{kStartPaper, kStartInk};
  s.queue = JobQueue();
  s.currentUser.clear();
  s.currentFile.clear();
  s.printer = PrinterState::kIdle;
  s.STOP_SIGNAL = 0;
  s.printThreads = 0;
  s.jobFile.clear();
  s.jobPages = 0;
  s.jobPage = 0;
}

// Queues nothing itself; the TakeNextJob that follows finds the jobs already there, or ends the
// worker if there are none.
bool BecomeWorkerForTesting() {
  MutexLock lock(&Service().lock);
  if (Service().printer != PrinterState::kIdle) return false;
  Service().printer = PrinterState::kWorking;
  if (ServiceWatcher* watcher = Watcher()) watcher->WorkerStarted();
  return true;
}

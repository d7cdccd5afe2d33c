// The scheduler's core behind virtual time: the threads and their waits,
// the clock, the hand-over and the choices counted. Only the thread holding
// the turn runs: at a scheduling point its schedule (schedule.h) picks the
// next among the runnable threads, and the core hands that one the turn. The
// threads are fibers on the system thread that started the simulation, a
// hand-over a switch of stacks; or, when asked, each is a system thread of
// its own, and a hand-over opens the next one's gate and closes its own.
// Either way the scheduler's state needs no lock of its own: only the
// thread holding the turn reads or writes it, and each hand-over orders
// what one thread did before what the next does.
#include "sim/virtual_time.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/fiber.h"
#include "platform/simulation.h"
#include "platform/thread.h"
#include "sim/schedule.h"
#include "sim/virtual_time_core.h"
#include "sim/virtual_time_handover.h"
#include "sim/virtual_time_thread.h"

namespace sim {
namespace virtual_time {

using platform::NewThreadKey;
using platform::StartSystemThread;
using platform::SystemThreadKey;
namespace fiber = platform::fiber;

constexpr long long kNsPerMs = 1000000;

namespace {

struct Simulation {
  explicit Simulation(const VirtualTimeOptions& chosen)
      : options(chosen), rule(NewRule(chosen)), paced(rule.time->Paced()) {}

  VirtualTimeOptions options;
  ScheduleRule rule;  // from the seed: the same seed, the same choices
  bool paced;         // whether the rule's ReadyAt tells more than 0
  std::time_t start = 0;
  long long nowNs = 0;
  std::uint64_t steps = 0;
  std::uint64_t choices = 0;  // the steps where more than one thread could run
  std::uint64_t choiceHash = 14695981039346656037ULL;  // FNV-1a of the threads chosen there
  std::vector<std::unique_ptr<Thread>> threads;  // in start order; detached ones go once ended
  // The threads that can run, in start order, kept as they start, wake and
  // wait: a step then need not look at every thread to find them.
  std::vector<Thread*> ready;
  // The waiting threads with a deadline, in start order: the next deadline
  // is found among them, not among every thread.
  std::vector<Thread*> timed;
  // The earliest of the timed threads' deadlines, when known (-1: none):
  // a step asks it, and it changes only when that thread's wait ends.
  long long earliestDeadline = -1;
  bool earliestKnown = true;
  int lockWaiters = 0;           // threads that wait for a lock: none, and a release wakes nobody
  int endedToDrop = 0;           // detached threads ended since the last drop
  std::vector<Thread*> expired;  // WakeExpired's, likewise
  std::vector<int> runnableNumbers;  // the same threads' numbers (or slots), for the schedule
  std::vector<int> freeSlots;        // of threads gone, for the next ones
  int slots = 1;                     // slots given: the first thread holds 0
  Thread* current = nullptr;
  std::unique_ptr<HandOver> handOver;  // fibers, or system threads behind gates
  std::vector<int> widths;             // with keepChoiceWidths: the runnable threads at each choice
  int started = 0;
  int refused = 0;  // simulated threads the system gave no system thread or stack
};

Simulation* simulation = nullptr;
bool observing = false;  // inside the step check: locks do not schedule
// Of every simulation the process runs, so that a check that skips the
// steps at which nothing was released may keep what it saw across runs;
// the step check's own are not counted.
std::uint64_t lockReleases = 0;

// The simulation's own misuse: a thread it does not know uses its locks.
[[noreturn]] void Misuse(const char* what) {
  std::fprintf(stderr, "virtual time: %s\n", what);
  std::abort();
}

Simulation& Sim() { return *simulation; }

// The simulated thread that is running, or null when the caller is a
// system thread outside the simulation.
Thread* RunningThread() { return Sim().handOver->Running(Sim().current); }

Thread* Self() {
  Thread* me = RunningThread();
  if (me == nullptr) Misuse("a thread outside the simulation used its locks or threads");
  return me;
}

[[noreturn]] void Deadlock(const char* why) {
  Simulation& s = Sim();
  const VirtualDeadlock deadlock =
      DescribeDeadlock(why, s.options, s.rule.time->Modelled(), s.nowNs, s.steps, s.threads);
  // The parked threads never run again; with the simulation off, the
  // handler may take the program's locks (none of them is really held).
  platform::InstallSimulation(nullptr);
  (s.options.onDeadlock != nullptr ? s.options.onDeadlock : ExitOnDeadlock)(deadlock);
  std::abort();  // a handler that returned
}

// `thread` joins the threads that can run, in its place by start order.
void MakeReady(Thread* thread) {
  std::vector<Thread*>& ready = Sim().ready;
  ready.insert(
      std::upper_bound(ready.begin(), ready.end(), thread,
                       [](const Thread* a, const Thread* b) { return a->number < b->number; }),
      thread);
}

// `thread` leaves the threads that can run: it waits, ended or never ran.
void MakeUnready(Thread* thread) {
  std::vector<Thread*>& ready = Sim().ready;
  ready.erase(std::remove(ready.begin(), ready.end(), thread), ready.end());
}

// `thread` waits until `at` at the latest.
void SetDeadline(Thread* thread, long long at) {
  thread->deadline = at;
  Simulation& s = Sim();
  if (s.earliestKnown && (s.earliestDeadline < 0 || at < s.earliestDeadline)) {
    s.earliestDeadline = at;
  }
  std::vector<Thread*>& timed = s.timed;
  timed.insert(
      std::upper_bound(timed.begin(), timed.end(), thread,
                       [](const Thread* a, const Thread* b) { return a->number < b->number; }),
      thread);
}

// `thread` can run again, from when its schedule says: its deadline came,
// or another thread woke it.
void Wake(Thread* thread, bool deadline = false) {
  const WakeKind kind = !deadline                            ? WakeKind::kWoken
                        : thread->waiting == Waiting::kSleep ? WakeKind::kSleepEnded
                                                             : WakeKind::kWaitTimedOut;
  if (thread->waiting == Waiting::kLock) --Sim().lockWaiters;
  if (thread->waiting != Waiting::kNothing) MakeReady(thread);
  thread->waiting = Waiting::kNothing;
  if (thread->deadline >= 0) {
    std::vector<Thread*>& timed = Sim().timed;
    timed.erase(std::remove(timed.begin(), timed.end(), thread), timed.end());
    if (thread->deadline == Sim().earliestDeadline) Sim().earliestKnown = false;
  }
  thread->deadline = -1;
  Sim().rule.time->Woken(thread->slot, Sim().nowNs, kind);
}

// Wakes every thread whose deadline has come, in start order.
void WakeExpired() {
  Simulation& s = Sim();
  std::vector<Thread*>& expired = s.expired;
  expired.clear();
  for (Thread* thread : s.timed) {
    if (thread->deadline <= s.nowNs) expired.push_back(thread);
  }
  for (Thread* thread : expired) Wake(thread, true);
}

// Where the earliest of the ready threads stands, and `me` among them, by
// the clocks a paced step read.
struct Earliest {
  std::size_t earliest = 0;  // the first ready thread of the earliest clock
  long long soonest = -1;
  std::size_t me = 0;  // `me`'s place, when ready
  long long meAt = -1;
};

// Leaves the threads that can run now in `ready`, in start order; when
// a deadline comes before the earliest of them may step (or none can),
// moves the clock to it and wakes whoever it wakes first.
void GatherRunnable(const Thread* me, Earliest& found) {
  Simulation& s = Sim();
  // Unpaced, a thread that can run may step at once, before any deadline.
  if (!s.paced && !s.ready.empty()) return;
  for (;;) {
    // The threads that can run are the ready ones, in start order, and the
    // deadlines the timed ones': a step looks at no other thread.
    long long soonest = -1;   // when the first runnable thread may step
    long long deadline = -1;  // the earliest of the waiting threads'
    if (s.paced) {
      found = Earliest{};
      for (std::size_t i = 0; i < s.ready.size(); ++i) {
        const Thread* thread = s.ready[i];
        const long long ready = s.rule.time->ReadyAt(thread->slot);
        if (soonest < 0 || ready < soonest) {
          soonest = ready;
          found.earliest = i;
        }
        if (thread == me) {
          found.me = i;
          found.meAt = ready;
        }
      }
      found.soonest = soonest;
    } else if (!s.ready.empty()) {
      soonest = 0;
    }
    if (!s.earliestKnown) {
      s.earliestDeadline = -1;
      for (const Thread* thread : s.timed) {
        if (s.earliestDeadline < 0 || thread->deadline < s.earliestDeadline) {
          s.earliestDeadline = thread->deadline;
        }
      }
      s.earliestKnown = true;
    }
    deadline = s.earliestDeadline;
    if (s.ready.empty() && deadline < 0) {
      Deadlock("실행할 수 있는 스레드도, 기다리는 시한도 없습니다");
    }
    if (deadline < 0 || (!s.ready.empty() && deadline >= soonest)) return;
    s.nowNs = std::max(s.nowNs, deadline);
    WakeExpired();
  }
}

// The next thread to run after `me`. A point with one runnable thread is no
// choice: it is neither counted nor hashed, and the schedule is not asked.
Thread* Choose(Thread* me) {
  Simulation& s = Sim();
  Earliest found;
  GatherRunnable(me, found);
  // The ready threads are the runnable ones now; nothing below changes them.
  const std::vector<Thread*>& runnable = s.ready;
  Thread* chosen = runnable.front();
  if (runnable.size() > 1) {
    ++s.choices;
    if (s.options.keepChoiceWidths) s.widths.push_back(static_cast<int>(runnable.size()));
    std::size_t index = 0;
    if (s.rule.chooser == nullptr) {
      // The running thread among equals, else the first of the earliest.
      index = found.meAt >= 0 && found.meAt == found.soonest ? found.me : found.earliest;
    } else {
      s.runnableNumbers.clear();
      for (const Thread* thread : runnable) {
        s.runnableNumbers.push_back(thread->number);
      }
      index = s.rule.chooser->Choose(me->number, s.runnableNumbers, s.choices);
    }
    chosen = runnable[index];
    s.choiceHash = (s.choiceHash ^ static_cast<std::uint64_t>(chosen->number)) * 1099511628211ULL;
  }
  if (s.paced) s.nowNs = std::max(s.nowNs, s.rule.time->ReadyAt(chosen->slot));
  s.rule.time->Stepped(chosen->slot, s.nowNs);
  return chosen;
}

// Forgets the detached threads that have ended, so that a long run's every
// step looks only at the threads it has now. A thread that ended has handed
// its turn on and touches its record no more once the next one runs.
void DropEndedThreads() {
  Simulation& s = Sim();
  auto& threads = s.threads;
  threads.erase(std::remove_if(threads.begin(), threads.end(),
                               [&s](const std::unique_ptr<Thread>& thread) {
                                 const bool gone =
                                     thread->waiting == Waiting::kEnded && !thread->joinable;
                                 if (gone) {
                                   s.rule.time->Forget(thread->slot);
                                   if (s.rule.chooser) s.rule.chooser->Forget(thread->number);
                                   s.freeSlots.push_back(thread->slot);
                                 }
                                 return gone;
                               }),
                threads.end());
  s.endedToDrop = 0;
}

// Hands the turn to the next thread, when that is another than `me`, and
// waits for `me`'s own.
void PassTurn(Thread* me) {
  Thread* next = Choose(me);
  if (next == me) return;
  Sim().current = next;
  Sim().handOver->Pass(me, next, me->waiting == Waiting::kEnded);
}

// A scheduling point of the current thread, which has set what it waits
// for: runs the step check, picks the next thread and, when that is another,
// hands it the turn and waits for its own.
void Reschedule(Thread* me) {
  Simulation& s = Sim();
  if (s.endedToDrop > 0 && me->waiting != Waiting::kEnded) DropEndedThreads();
  ++s.steps;
  if (s.options.stepLimit != 0 && s.steps > s.options.stepLimit) {
    Deadlock("단계 한도를 넘었습니다");
  }
  if (s.options.stepCheck && !observing) {
    observing = true;
    s.options.stepCheck();
    observing = false;
  }
  // Unpaced, the only thread that can run steps again at once: no deadline
  // comes before it, and there is nothing to choose.
  if (!s.paced && me->waiting == Waiting::kNothing && s.ready.size() == 1) return;
  if (me->waiting != Waiting::kNothing) {
    s.rule.time->Blocked(me->slot, s.nowNs);
    MakeUnready(me);
  }
  PassTurn(me);
}

void WakeLockWaiters(const Mutex* lock) {
  if (Sim().lockWaiters == 0) return;
  for (const std::unique_ptr<Thread>& thread : Sim().threads) {
    if (thread->waiting == Waiting::kLock && thread->lock == lock) Wake(thread.get());
  }
}

void Release(const Mutex* lock) {
  lock->SimulatedOwner() = nullptr;
  if (!observing) ++lockReleases;
  WakeLockWaiters(lock);
}

void Acquire(Thread* me, const Mutex* lock) {
  void*& owner = lock->SimulatedOwner();
  while (owner != nullptr) {
    if (owner == me) Misuse("a thread took a lock it holds");
    me->waiting = Waiting::kLock;
    ++Sim().lockWaiters;
    me->lock = lock;
    Reschedule(me);
  }
  owner = me;
}

bool OthersEnded(const Thread* me) {
  for (const std::unique_ptr<Thread>& thread : Sim().threads) {
    if (thread.get() != me && thread->waiting != Waiting::kEnded) return false;
  }
  return true;
}

void EndThread(Thread* me) {
  me->waiting = Waiting::kEnded;
  if (!me->joinable) ++Sim().endedToDrop;
  for (const std::unique_ptr<Thread>& thread : Sim().threads) {
    if (thread->waiting == Waiting::kJoin && thread->joined == me) Wake(thread.get());
    if (thread->waiting == Waiting::kAllThreads && OthersEnded(thread.get())) {
      Wake(thread.get());
    }
  }
  Reschedule(me);
}

// A started thread's life: its body, then its end, which hands the turn on
// for good.
void Live(Thread* me) {
  {
    std::function<void()> body = std::move(me->body);
    body();
  }
  EndThread(me);
}

Thread* NewThread(std::function<void()> body, bool joinable = false) {
  Simulation& s = Sim();
  auto thread = std::make_unique<Thread>();
  thread->joinable = joinable;
  thread->number = ++s.started;
  thread->name = "thread " + std::to_string(thread->number);
  // A thread the system refused keeps its slot: the model may still hold
  // it among those waiting for a CPU.
  if (s.freeSlots.empty()) {
    thread->slot = s.slots++;
  } else {
    thread->slot = s.freeSlots.back();
    s.freeSlots.pop_back();
  }
  s.rule.time->Started(thread->slot, s.nowNs);
  if (s.rule.chooser) s.rule.chooser->Started(thread->number);
  thread->body = std::move(body);
  thread->key = NewThreadKey();
  Thread* raw = thread.get();
  // Ready to run only when handed the turn, which no thread can before this
  // one hands it on.
  if (!s.handOver->Prepare(raw)) {
    ++s.refused;
    return nullptr;
  }
  s.threads.push_back(std::move(thread));
  MakeReady(raw);
  Reschedule(Self());
  return raw;
}

}  // namespace

void Lock(Mutex* mutex) {
  Thread* me = Self();
  if (!observing) Reschedule(me);
  Acquire(me, mutex);
}

void Unlock(Mutex* mutex) {
  Release(mutex);
  if (!observing) Reschedule(Self());
}

bool TryLock(Mutex* mutex) {
  Thread* me = Self();
  if (!observing) Reschedule(me);
  void*& owner = mutex->SimulatedOwner();
  if (owner != nullptr) return false;
  owner = me;
  return true;
}

bool WaitFor(Mutex* mutex, CondVar* cv, int ms, bool (*done)(void*), void* context) {
  Thread* me = Self();
  const long long deadline = Sim().nowNs + kNsPerMs * (ms < 0 ? 0 : ms);
  for (;;) {
    if (done(context)) return true;
    if (Sim().nowNs >= deadline) return false;
    Release(mutex);
    me->waiting = Waiting::kNotify;
    me->cv = cv;
    me->lock = mutex;
    SetDeadline(me, deadline);
    Reschedule(me);
    me->deadline = -1;
    me->cv = nullptr;
    Acquire(me, mutex);
  }
}

void NotifyAll(CondVar* cv) {
  for (const std::unique_ptr<Thread>& thread : Sim().threads) {
    if (thread->waiting == Waiting::kNotify && thread->cv == cv) Wake(thread.get());
  }
  Reschedule(Self());
}

bool StartThread(std::function<void()> body) { return NewThread(std::move(body)) != nullptr; }

Thread* StartJoinable(std::function<void()> body) {
  Thread* thread = NewThread(std::move(body), true);
  if (thread == nullptr) {
    Misuse(
        "a joinable thread could not start: the system refused it a thread or a stack (a limit "
        "on threads, as ulimit -u sets, or on memory)");
  }
  return thread;
}

void Join(Thread* thread) {
  Thread* me = Self();
  Reschedule(me);
  while (thread->waiting != Waiting::kEnded) {
    me->waiting = Waiting::kJoin;
    me->joined = thread;
    Reschedule(me);
  }
}

void SleepFor(int ms) {
  Thread* me = Self();
  me->waiting = Waiting::kSleep;
  SetDeadline(me, Sim().nowNs + kNsPerMs * (ms < 0 ? 0 : ms));
  Reschedule(me);
}

void YieldTurn() { Reschedule(Self()); }

void FileCall() {
  // A thread outside the simulation (the interrupt's) opens its files in
  // real time.
  Thread* me = RunningThread();
  if (me != nullptr) Sim().rule.time->FileCalled(me->slot);
}

void FileWrite() {
  // Only a paced machine spends time on a write; the other schedules' time
  // stands still between their steps.
  if (!Sim().paced) return;
  Thread* me = RunningThread();
  if (me == nullptr) return;
  Sim().rule.time->FileWritten(me->slot);
  // The write takes the thread's time: others may step meanwhile, and its
  // clock is the time the write ends. No lock or wait changed, so there is
  // no state to check.
  if (!observing) PassTurn(me);
}

std::uint64_t CurrentKey() {
  Thread* me = RunningThread();
  return me != nullptr ? me->key : SystemThreadKey();
}

}  // namespace virtual_time

using platform::SystemThreadKey;
using virtual_time::Sim;
namespace fiber = platform::fiber;

void StartVirtualTime(const VirtualTimeOptions& options) {
  if (virtual_time::simulation != nullptr) virtual_time::Misuse("a simulation already runs");
  auto* s = new virtual_time::Simulation(options);
  s->start = options.start != 0 ? options.start : std::time(nullptr);
  virtual_time::simulation = s;
  auto main = std::make_unique<virtual_time::Thread>();
  main->name = options.threadName;
  s->rule.time->Started(main->slot, s->nowNs);
  if (s->rule.chooser) s->rule.chooser->Started(main->number);
  // The first thread keeps its system thread's key: what it recorded before
  // the simulation, or records after it, is its own.
  main->key = SystemThreadKey();
  s->handOver = options.systemThreads ? virtual_time::NewGateHandOver(virtual_time::Live)
                                      : virtual_time::NewFiberHandOver(virtual_time::Live);
  s->handOver->Adopt(main.get());
  s->current = main.get();
  s->ready.push_back(main.get());
  s->threads.push_back(std::move(main));
  InstallHooks();
}

void StopVirtualTime() {
  virtual_time::Thread* me = virtual_time::Self();
  while (!virtual_time::OthersEnded(me)) {
    me->waiting = virtual_time::Waiting::kAllThreads;
    virtual_time::Reschedule(me);
  }
  UninstallHooks();
  // The hand-over outlives the threads' records: the first thread leaves
  // the simulation through it once they are gone.
  std::unique_ptr<virtual_time::HandOver> handOver = std::move(virtual_time::simulation->handOver);
  delete virtual_time::simulation;
  virtual_time::simulation = nullptr;
  handOver->Leave();
}

bool VirtualTimeRunning() { return HooksInstalled(); }

std::time_t VirtualNow() {
  return Sim().start + static_cast<std::time_t>(Sim().nowNs / (1000 * virtual_time::kNsPerMs));
}

long long VirtualElapsedMs() { return Sim().nowNs / virtual_time::kNsPerMs; }

long long VirtualElapsedMicros() { return Sim().nowNs / 1000; }

std::uint64_t VirtualStepsForTesting() { return Sim().steps; }

std::uint64_t VirtualLockReleasesForTesting() { return virtual_time::lockReleases; }

std::uint64_t VirtualChoicesForTesting() { return Sim().choices; }

std::uint64_t VirtualChoiceHashForTesting() { return Sim().choiceHash; }

const std::vector<int>& VirtualChoiceWidthsForTesting() { return Sim().widths; }

int VirtualThreadsRefusedForTesting() { return Sim().refused; }

VirtualTimeOptions VirtualTimeInUse() { return Sim().options; }

std::string VirtualMachineInUse() { return Sim().rule.time->Modelled(); }

}  // namespace sim

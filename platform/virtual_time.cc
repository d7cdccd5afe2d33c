// The scheduler behind virtual time. Only the thread holding the turn runs:
// at a scheduling point it picks the next thread and hands it the turn. The
// threads are fibers on the system thread that started the simulation, a
// hand-over a switch of stacks; or, when asked, each is a system thread of
// its own, and a hand-over opens the next one's gate and closes its own.
// Either way the scheduler's state needs no lock of its own: only the
// thread holding the turn reads or writes it, and each hand-over orders
// what one thread did before what the next does.
#include "platform/virtual_time.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

#include "platform/fiber.h"
#include "platform/mutex.h"
#include "platform/virtual_time_hooks.h"

namespace platform {
namespace virtual_time {

constexpr char kDeadlockSubject[] = "교착 상태";
constexpr long long kNsPerMs = 1000000;

std::atomic<bool> running{false};

namespace {

// A thread's turn: closed until another thread opens it. An opening that
// comes before the wait is kept.
class Gate {
 public:
#if defined(_WIN32)
  void Wait() {
    AcquireSRWLockExclusive(&lock_);
    while (!open_) SleepConditionVariableSRW(&cv_, &lock_, INFINITE, 0);
    open_ = false;
    ReleaseSRWLockExclusive(&lock_);
  }
  // Wakes while it holds the lock, so that once the waiter is through, the
  // opener no longer touches the gate and the gate may go away.
  void Open() {
    AcquireSRWLockExclusive(&lock_);
    open_ = true;
    WakeConditionVariable(&cv_);
    ReleaseSRWLockExclusive(&lock_);
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE cv_ = CONDITION_VARIABLE_INIT;
#else
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    cv_.wait(hold, [this] { return open_; });
    open_ = false;
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    cv_.notify_one();
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
#endif
  bool open_ = false;
};

enum class Waiting {
  kNothing,     // runnable
  kLock,        // for `lock` to be free
  kNotify,      // for a notify of `cv`, or `deadline`
  kSleep,       // for `deadline`
  kJoin,        // for `joined` to end
  kAllThreads,  // for every other thread to end
  kEnded,
};

}  // namespace

struct Thread {
  ~Thread() {
    if (fiber != nullptr && !host) platform::fiber::Destroy(fiber);
  }

  std::string name;
  Waiting waiting = Waiting::kNothing;
  const Mutex* lock = nullptr;
  const CondVar* cv = nullptr;
  long long deadline = -1;  // simulated nanoseconds; -1 for none
  long long readyAt = 0;    // kMachine: a woken thread runs from then on
  Thread* joined = nullptr;
  unsigned long long priority = 0;
  bool joinable = false;  // a JoinableThread's: its record stays until the end
  int number = 0;         // in start order: the first thread is 0
  std::function<void()> body;
  std::uint64_t key = 0;                    // CurrentThreadKey's
  Gate gate;                                // system threads: the turn
  platform::fiber::Fiber* fiber = nullptr;  // fibers: its stack and context
  bool host = false;                        // the fiber of the system thread the simulation runs on
  int savedErrno = 0;                       // fibers share the system thread's errno
};

namespace {

struct Simulation {
  explicit Simulation(const VirtualTimeOptions& chosen) : options(chosen), random(chosen.seed) {}

  VirtualTimeOptions options;
  std::mt19937_64 random;  // from the seed: the same seed, the same choices
  std::time_t start = 0;
  long long nowNs = 0;
  std::uint64_t steps = 0;
  std::uint64_t choices = 0;  // the steps where more than one thread could run
  std::uint64_t choiceHash = 14695981039346656037ULL;  // FNV-1a of the threads chosen there
  std::vector<std::unique_ptr<Thread>> threads;  // in start order; detached ones go once ended
  int endedToDrop = 0;                           // detached threads ended since the last drop
  std::vector<Thread*> runnable;                 // Choose's, kept so that a step allocates nothing
  Thread* current = nullptr;
  bool fibers = true;
  fiber::Fiber* hostFiber = nullptr;
  std::vector<std::uint64_t> changePoints;  // the choices where the running thread drops
  std::vector<int> widths;                  // kBounded: the runnable threads at each choice
  std::size_t nextDeviation = 0;            // kBounded: the first deviation still to come
  unsigned long long nextLowPriority = 0;   // below every random one
  int started = 0;
};

Simulation* simulation = nullptr;
thread_local Thread* self = nullptr;  // system threads: the simulated thread this one is
thread_local bool onHost = false;     // fibers: this is the system thread they run on
bool observing = false;               // inside the step check: locks do not schedule
std::function<void()> stepCheck;
std::uint64_t stepLimit = 0;

// Says the report on standard error and ends the program: its threads can
// never move again. A program that has more to keep (its transcript, its
// story) installs its own.
[[noreturn]] void ExitOnDeadlock(const VirtualDeadlock& deadlock) {
  std::fprintf(stderr, "%s: %s\n", kDeadlockSubject, deadlock.reason.c_str());
  for (const std::string& thread : deadlock.threads) std::fprintf(stderr, "  %s\n", thread.c_str());
  std::fflush(stderr);
  std::_Exit(3);
}

void (*deadlockHandler)(const VirtualDeadlock&) = ExitOnDeadlock;

// The simulation's own misuse: a thread it does not know uses its locks.
[[noreturn]] void Misuse(const char* what) {
  std::fprintf(stderr, "virtual time: %s\n", what);
  std::abort();
}

Simulation& Sim() { return *simulation; }

// The simulated thread that is running, or null when the caller is a
// system thread outside the simulation.
Thread* RunningThread() {
  if (Sim().fibers) return onHost ? Sim().current : nullptr;
  return self;
}

Thread* Self() {
  Thread* me = RunningThread();
  if (me == nullptr) Misuse("a thread outside the simulation used its locks or threads");
  return me;
}

unsigned long long Random(unsigned long long bound) { return Sim().random() % bound; }

std::string OwnerName(const Mutex* lock) {
  const Thread* owner = OwnerOf(lock);
  return owner == nullptr ? "없음" : owner->name;
}

std::string WhatItWaitsFor(const Thread& thread) {
  switch (thread.waiting) {
    case Waiting::kLock:
      return std::string("잠금 \"") + thread.lock->name() +
             "\" 을 기다림 (잡은 스레드: " + OwnerName(thread.lock) + ")";
    case Waiting::kNotify:
      return std::string("알림을 기다림 (잠금 \"") + thread.lock->name() + "\")";
    case Waiting::kSleep:
      return "잠자는 중";
    case Waiting::kJoin:
      return thread.joined->name + " 이 끝나기를 기다림";
    case Waiting::kAllThreads:
      return "다른 스레드가 모두 끝나기를 기다림";
    case Waiting::kNothing:
      return "실행할 수 있음";
    case Waiting::kEnded:
      break;
  }
  return "끝남";
}

[[noreturn]] void Deadlock(const char* why) {
  Simulation& s = Sim();
  char reason[256];
  std::snprintf(reason, sizeof reason, "%s (시드 %llu, 순서 %s, 가상 시간 %lld ms, %llu 단계)", why,
                static_cast<unsigned long long>(s.options.seed), ScheduleName(s.options.schedule),
                s.nowNs / 1000000, static_cast<unsigned long long>(s.steps));
  VirtualDeadlock deadlock;
  deadlock.reason = reason;
  for (const std::unique_ptr<Thread>& thread : s.threads) {
    if (thread->waiting == Waiting::kEnded) continue;
    deadlock.threads.push_back(thread->name + ": " + WhatItWaitsFor(*thread));
  }
  // The parked threads never run again; with the simulation off, the
  // handler may take the program's locks (none of them is really held).
  running.store(false, std::memory_order_relaxed);
  deadlockHandler(deadlock);
  std::abort();  // a handler that returned
}

bool Machine() { return Sim().options.schedule == Schedule::kMachine; }

// How long a woken thread takes to run, in nanoseconds, as measured on this
// project's build machine with the CPUs idle between wake-ups
// (bench/wake_latency: a condition variable's notify to the waiter's
// return, every 20 ms): 5 to 11 us on the waker's own CPU, 41 to 68 us on
// another, which on an idle machine is the usual case (three times in four
// here).
long long WakeLatency() {
  struct Range {
    long long low;
    long long high;
  };
  constexpr Range kSameCpu{5000, 11000};
  constexpr Range kOtherCpu{41000, 68000};
  const Range range = Random(4) == 0 ? kSameCpu : kOtherCpu;
  return range.low +
         static_cast<long long>(Random(static_cast<unsigned long long>(range.high - range.low)));
}

// `thread` can run again: at once, or on a machine after its latency.
void Wake(Thread* thread) {
  thread->waiting = Waiting::kNothing;
  thread->deadline = -1;
  if (Machine()) thread->readyAt = Sim().nowNs + WakeLatency();
}

// Wakes every thread whose deadline has come.
void WakeExpired() {
  Simulation& s = Sim();
  for (const std::unique_ptr<Thread>& thread : s.threads) {
    if (thread->deadline >= 0 && thread->deadline <= s.nowNs) Wake(thread.get());
  }
}

// Moves the clock to the earliest deadline and wakes every thread whose
// deadline it is; false when no thread has one.
bool AdvanceClock() {
  Simulation& s = Sim();
  long long earliest = -1;
  for (const std::unique_ptr<Thread>& thread : s.threads) {
    if (thread->deadline >= 0 && (earliest < 0 || thread->deadline < earliest)) {
      earliest = thread->deadline;
    }
  }
  if (earliest < 0) return false;
  if (earliest > s.nowNs) s.nowNs = earliest;
  WakeExpired();
  return true;
}

// A new thread's priority: above the lowest ones that the change points
// hand out, and random among the others.
unsigned long long NewPriority() {
  return static_cast<unsigned long long>(Sim().options.priorityChanges) + 1 + Random(1ULL << 62);
}

// Whether `thread` can run now.
bool Ready(const Thread* thread) {
  return thread->waiting == Waiting::kNothing && thread->readyAt <= Sim().nowNs;
}

// On a machine every runnable thread has a CPU of its own and a clock of
// its own, `readyAt`, which each of its steps moves on by 0.7 us: the
// next to step is the one whose clock is earliest (the running thread among
// equals, then start order), unless a deadline comes first. A woken thread's
// clock starts after its wake-up latency, so the thread that woke it goes
// on meanwhile. `several`: whether more than one thread could run.
Thread* MachineChoice(Thread* me, bool& several) {
  // A real run's trace here takes 33 us from the stop suite's raise to its
  // clear, which the simulation takes in 47 steps.
  constexpr long long kStepNs = 700;
  Simulation& s = Sim();
  for (;;) {
    Thread* next = me->waiting == Waiting::kNothing ? me : nullptr;
    long long deadline = -1;
    int runnable = 0;
    for (const std::unique_ptr<Thread>& thread : s.threads) {
      if (thread->waiting == Waiting::kNothing) {
        ++runnable;
        if (next == nullptr || thread->readyAt < next->readyAt) next = thread.get();
      } else if (thread->deadline >= 0 && (deadline < 0 || thread->deadline < deadline)) {
        deadline = thread->deadline;
      }
    }
    if (next == nullptr && deadline < 0) {
      Deadlock("실행할 수 있는 스레드도, 기다리는 시한도 없습니다");
    }
    if (deadline >= 0 && (next == nullptr || deadline < next->readyAt)) {
      s.nowNs = std::max(s.nowNs, deadline);
      WakeExpired();
      continue;
    }
    several = runnable > 1;
    s.nowNs = std::max(s.nowNs, next->readyAt);
    next->readyAt = s.nowNs + kStepNs;
    return next;
  }
}

// The thread in turn: `me` while it can run, else the next after it in
// start order, round; passed over `skip` times where a deviation says so.
Thread* BoundedChoice(Thread* me, const std::vector<Thread*>& runnable) {
  Simulation& s = Sim();
  s.widths.push_back(static_cast<int>(runnable.size()));
  // The turn: `runnable` (in start order) rotated to start at `me`, or at
  // the first thread after it.
  std::size_t first = 0;
  while (first < runnable.size() && runnable[first]->number < me->number) ++first;
  if (first == runnable.size()) first = 0;
  std::size_t skip = 0;
  const std::vector<Deviation>& deviations = s.options.deviations;
  if (s.nextDeviation < deviations.size() && deviations[s.nextDeviation].choice == s.choices) {
    skip = static_cast<std::size_t>(deviations[s.nextDeviation++].skip);
  }
  return runnable[(first + skip) % runnable.size()];
}

// The next thread to run after `me`. A change point counts only the steps
// where there is a choice: a step with one runnable thread changes nothing.
Thread* Choose(Thread* me) {
  Simulation& s = Sim();
  if (Machine()) {
    bool several = false;
    Thread* chosen = MachineChoice(me, several);
    if (several) {
      ++s.choices;
      s.choiceHash = (s.choiceHash ^ static_cast<std::uint64_t>(chosen->number)) * 1099511628211ULL;
    }
    return chosen;
  }
  std::vector<Thread*>& runnable = s.runnable;
  for (;;) {
    runnable.clear();
    for (const std::unique_ptr<Thread>& thread : s.threads) {
      if (Ready(thread.get())) runnable.push_back(thread.get());
    }
    if (!runnable.empty()) break;
    if (!AdvanceClock()) Deadlock("실행할 수 있는 스레드도, 기다리는 시한도 없습니다");
  }
  if (runnable.size() == 1) return runnable.front();
  ++s.choices;
  for (std::uint64_t point : s.changePoints) {
    if (point == s.choices) me->priority = s.nextLowPriority++;
  }
  Thread* chosen = runnable.front();
  if (s.options.schedule == Schedule::kRandomWalk) {
    chosen = runnable[Random(runnable.size())];
  } else if (s.options.schedule == Schedule::kBounded) {
    chosen = BoundedChoice(me, runnable);
  } else {
    for (Thread* thread : runnable) {
      if (thread->priority > chosen->priority) chosen = thread;
    }
  }
  s.choiceHash = (s.choiceHash ^ static_cast<std::uint64_t>(chosen->number)) * 1099511628211ULL;
  return chosen;
}

// Forgets the detached threads that have ended, so that a long run's every
// step looks only at the threads it has now. A thread that ended has handed
// its turn on and touches its record no more once the next one runs.
void DropEndedThreads() {
  Simulation& s = Sim();
  auto& threads = s.threads;
  threads.erase(std::remove_if(threads.begin(), threads.end(),
                               [](const std::unique_ptr<Thread>& thread) {
                                 return thread->waiting == Waiting::kEnded && !thread->joinable;
                               }),
                threads.end());
  s.endedToDrop = 0;
}

// A scheduling point of the current thread, which has set what it waits
// for: runs the step check, picks the next thread and, when that is another,
// hands it the turn and waits for its own.
void Reschedule(Thread* me) {
  Simulation& s = Sim();
  if (s.endedToDrop > 0 && me->waiting != Waiting::kEnded) DropEndedThreads();
  ++s.steps;
  if (stepLimit != 0 && s.steps > stepLimit) Deadlock("단계 한도를 넘었습니다");
  if (stepCheck && !observing) {
    observing = true;
    stepCheck();
    observing = false;
  }
  Thread* next = Choose(me);
  if (next == me) return;
  const bool ending = me->waiting == Waiting::kEnded;
  s.current = next;
  if (s.fibers) {
    me->savedErrno = errno;
    fiber::Switch(me->fiber, next->fiber, ending);
    errno = me->savedErrno;
    return;
  }
  next->gate.Open();
  // An ended thread's record may go as soon as the next thread runs.
  if (!ending) me->gate.Wait();
}

void WakeLockWaiters(const Mutex* lock) {
  for (const std::unique_ptr<Thread>& thread : Sim().threads) {
    if (thread->waiting == Waiting::kLock && thread->lock == lock) Wake(thread.get());
  }
}

void Release(const Mutex* lock) {
  OwnerOf(lock) = nullptr;
  WakeLockWaiters(lock);
}

void Acquire(Thread* me, const Mutex* lock) {
  Thread*& owner = OwnerOf(lock);
  while (owner != nullptr) {
    if (owner == me) Misuse("a thread took a lock it holds");
    me->waiting = Waiting::kLock;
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
  self = nullptr;
}

// A fiber's life: its body, then its end, which hands the turn on for good.
void RunFiber(void* argument) {
  auto* me = static_cast<Thread*>(argument);
  fiber::Begin(me->fiber);
  errno = 0;
  {
    std::function<void()> body = std::move(me->body);
    body();
  }
  EndThread(me);
  Misuse("an ended thread ran again");
}

Thread* NewThread(std::function<void()> body, bool joinable = false) {
  Simulation& s = Sim();
  auto thread = std::make_unique<Thread>();
  thread->joinable = joinable;
  thread->number = ++s.started;
  thread->name = "thread " + std::to_string(thread->number);
  thread->priority = NewPriority();
  if (Machine()) thread->readyAt = s.nowNs + WakeLatency();
  thread->body = std::move(body);
  thread->key = NewThreadKey();
  Thread* raw = thread.get();
  if (s.fibers) {
    raw->fiber = fiber::Create(RunFiber, raw);
    if (raw->fiber == nullptr) return nullptr;
    s.threads.push_back(std::move(thread));
    Reschedule(Self());
    return raw;
  }
  s.threads.push_back(std::move(thread));
  const bool started = StartSystemThread([raw] {
    raw->gate.Wait();
    self = raw;
    {
      std::function<void()> body = std::move(raw->body);
      body();
    }
    EndThread(raw);
  });
  if (!started) {
    s.threads.pop_back();
    return nullptr;
  }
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
  Thread*& owner = OwnerOf(mutex);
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
    me->deadline = deadline;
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
  if (thread == nullptr) Misuse("a joinable thread could not start");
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
  me->deadline = Sim().nowNs + kNsPerMs * (ms < 0 ? 0 : ms);
  Reschedule(me);
}

void YieldTurn() { Reschedule(Self()); }

std::uint64_t CurrentKey() {
  Thread* me = RunningThread();
  return me != nullptr ? me->key : SystemThreadKey();
}

}  // namespace virtual_time

using virtual_time::Sim;

void StartVirtualTime(const VirtualTimeOptions& options) {
  if (virtual_time::simulation != nullptr) virtual_time::Misuse("a simulation already runs");
  auto* s = new virtual_time::Simulation(options);
  s->start = options.start != 0 ? options.start : std::time(nullptr);
  if (options.schedule == Schedule::kPriorities) {
    const long long span = options.changeSpan > 0 ? options.changeSpan : 1;
    for (int i = 0; i < options.priorityChanges; ++i) {
      s->changePoints.push_back(1 + s->random() % static_cast<unsigned long long>(span));
    }
  }
  virtual_time::simulation = s;
  auto main = std::make_unique<virtual_time::Thread>();
  main->name = options.threadName;
  main->priority = virtual_time::NewPriority();
  // The first thread keeps its system thread's key: what it recorded before
  // the simulation, or records after it, is its own.
  main->key = SystemThreadKey();
  s->fibers = !options.systemThreads;
  if (s->fibers) {
    s->hostFiber = fiber::EnterFromThread();
    main->fiber = s->hostFiber;
    main->host = true;
    virtual_time::onHost = true;
  } else {
    virtual_time::self = main.get();
  }
  s->current = main.get();
  s->threads.push_back(std::move(main));
  virtual_time::running.store(true, std::memory_order_relaxed);
}

void StopVirtualTime() {
  virtual_time::Thread* me = virtual_time::Self();
  while (!virtual_time::OthersEnded(me)) {
    me->waiting = virtual_time::Waiting::kAllThreads;
    virtual_time::Reschedule(me);
  }
  virtual_time::running.store(false, std::memory_order_relaxed);
  virtual_time::self = nullptr;
  virtual_time::onHost = false;
  fiber::Fiber* host = virtual_time::simulation->hostFiber;
  delete virtual_time::simulation;
  virtual_time::simulation = nullptr;
  if (host != nullptr) fiber::LeaveToThread(host);
}

const char* ScheduleName(Schedule schedule) {
  switch (schedule) {
    case Schedule::kPriorities:
      return "pct";
    case Schedule::kMachine:
      return "machine";
    case Schedule::kBounded:
      return "bounded";
    case Schedule::kRandomWalk:
      break;
  }
  return "walk";
}

bool VirtualTimeRunning() { return virtual_time::Running(); }

std::time_t VirtualNow() {
  return Sim().start + static_cast<std::time_t>(Sim().nowNs / (1000 * virtual_time::kNsPerMs));
}

long long VirtualElapsedMs() { return Sim().nowNs / virtual_time::kNsPerMs; }

long long VirtualElapsedMicros() { return Sim().nowNs / 1000; }

std::uint64_t VirtualSteps() { return Sim().steps; }

std::uint64_t VirtualChoices() { return Sim().choices; }

std::uint64_t VirtualChoiceHash() { return Sim().choiceHash; }

const std::vector<int>& VirtualChoiceWidths() { return Sim().widths; }

VirtualTimeOptions VirtualTimeInUse() { return Sim().options; }

void ObserveVirtualSteps(std::function<void()> check) {
  virtual_time::stepCheck = std::move(check);
}

void OnVirtualDeadlock(void (*handler)(const VirtualDeadlock& deadlock)) {
  virtual_time::deadlockHandler = handler != nullptr ? handler : virtual_time::ExitOnDeadlock;
}

void LimitVirtualSteps(std::uint64_t steps) { virtual_time::stepLimit = steps; }

}  // namespace platform

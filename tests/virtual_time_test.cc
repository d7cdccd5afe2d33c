// The scheduler of virtual time: threads one at a time, a clock that moves
// only when every thread waits, the seed's choice of the interleaving, and
// deadlocks said, never hung.
#include "sim/virtual_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/mutex.h"
#include "platform/thread.h"

namespace {

using sim::Schedule;

sim::VirtualTimeOptions Options(std::uint64_t seed, Schedule schedule = Schedule::kRandomWalk,
                                int changes = 3) {
  sim::VirtualTimeOptions options;
  options.seed = seed;
  options.schedule = schedule;
  options.priorityChanges = changes;
  options.changeSpan = 40;
  options.start = 1772600767;
  return options;
}

TEST(VirtualTimeTest, TheClockJumpsToTheEarliestDeadlineOnceEveryThreadWaits) {
  sim::StartVirtualTime(Options(1));
  platform::Mutex lock;
  platform::CondVar cv;
  bool flag = false;
  std::vector<std::string> seen;  // each entry made with the lock held
  auto note = [&](const std::string& what) {
    platform::MutexLock hold(&lock);
    seen.push_back(what + "@" + std::to_string(sim::VirtualElapsedMs()));
  };
  {
    platform::JoinableThread sleeper([&] {
      platform::SleepThread(1500);
      note("slept");
    });
    platform::JoinableThread waiter([&] {
      platform::MutexLock hold(&lock);
      const bool notified = cv.WaitFor(lock, 5000, [&] {
        lock.AssertHeld();
        return flag;
      });
      seen.push_back(std::string(notified ? "notified" : "timed out") + "@" +
                     std::to_string(sim::VirtualElapsedMs()));
    });
    platform::JoinableThread notifier([&] {
      platform::SleepThread(700);
      {
        platform::MutexLock hold(&lock);
        flag = true;
      }
      cv.NotifyAll();
    });
    platform::JoinableThread late([&] {
      platform::MutexLock hold(&lock);
      const bool met = cv.WaitFor(lock, 300, [] { return false; });
      seen.push_back(std::string(met ? "met" : "timed out") + "@" +
                     std::to_string(sim::VirtualElapsedMs()));
    });
  }
  EXPECT_EQ(platform::CurrentEnv().Now(), 1772600767 + 1);
  sim::StopVirtualTime();
  EXPECT_EQ(seen, (std::vector<std::string>{"timed out@300", "notified@700", "slept@1500"}));
  EXPECT_FALSE(sim::VirtualTimeRunning());
}

// What a woken thread finds when it runs: the flag its waker set, then
// changed again at once.
int WhatTheWokenFinds(const sim::VirtualTimeOptions& options) {
  sim::StartVirtualTime(options);
  platform::Mutex lock;
  platform::CondVar cv;
  int flag = 0;
  int found = -1;
  {
    platform::JoinableThread waiter([&] {
      platform::MutexLock hold(&lock);
      cv.WaitFor(lock, 5000, [&] {
        lock.AssertHeld();
        return flag != 0;
      });
      found = flag;
    });
    platform::SleepThread(10);
    {
      platform::MutexLock hold(&lock);
      flag = 1;
    }
    cv.NotifyAll();
    platform::MutexLock hold(&lock);
    flag = 2;
  }
  sim::StopVirtualTime();
  return found;
}

// On a machine the waker goes on while the woken thread wakes up: a change
// it makes within a few steps is there before the woken one runs, for every
// seed; the walk, which may switch at any point, also reaches the other.
TEST(VirtualTimeTest, OnAMachineTheWakerGoesOnWhileTheWokenWakesUp) {
  std::set<int> machine;
  std::set<int> walk;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    machine.insert(WhatTheWokenFinds(Options(seed, Schedule::kMachine)));
    walk.insert(WhatTheWokenFinds(Options(seed)));
  }
  EXPECT_EQ(machine, std::set<int>{2});
  EXPECT_EQ(walk, (std::set<int>{1, 2}));
  EXPECT_STREQ(sim::ScheduleName(Schedule::kMachine), "machine");
}

// On a machine a sleep ends after its deadline, by the timer's slack and a
// wake-up, and a loop of sleeps drifts by the sum of them, as a job's page
// pauses do; the walk keeps every deadline to the nanosecond.
TEST(VirtualTimeTest, OnAMachineSleepsEndLateAndTheirLatenessAddsUp) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    sim::StartVirtualTime(Options(seed, Schedule::kMachine));
    long long before = sim::VirtualElapsedMicros();
    long long least = -1;
    for (int i = 0; i < 5; ++i) {
      platform::SleepThread(1000);
      const long long late = sim::VirtualElapsedMicros() - before - 1000000;
      // The least a real run's sleep has ended late is 33 us (overloaded).
      EXPECT_GT(late, 10) << "seed " << seed << ": a sleep ends past its deadline";
      if (least < 0 || late < least) least = late;
      before = sim::VirtualElapsedMicros();
    }
    EXPECT_GE(sim::VirtualElapsedMicros(), 5 * 1000000 + 5 * least) << seed;
    sim::StopVirtualTime();
  }
  sim::StartVirtualTime(Options(1));
  for (int i = 0; i < 5; ++i) platform::SleepThread(1000);
  EXPECT_EQ(sim::VirtualElapsedMicros(), 5 * 1000000);
  sim::StopVirtualTime();
}

// On a machine a write to a file the program made takes a write's time,
// as a page's does on a real one (tens of microseconds); on the walk none.
TEST(VirtualTimeTest, OnAMachineAWriteToAFileTakesItsTime) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  for (const Schedule schedule : {Schedule::kMachine, Schedule::kRandomWalk}) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      sim::StartVirtualTime(Options(seed, schedule));
      const long long before = sim::VirtualElapsedMicros();
      EXPECT_EQ(platform::WriteToFile(file, "a page\n", 7), 7u);
      const long long took = sim::VirtualElapsedMicros() - before;
      sim::StopVirtualTime();
      if (schedule == Schedule::kMachine) {
        EXPECT_GT(took, 10) << "seed " << seed;
      } else {
        EXPECT_EQ(took, 0) << "seed " << seed;
      }
    }
  }
  std::fclose(file);
}

// Each seed draws the machine it models, the same for the same seed: most
// often an idle one, and now and then a busy or overloaded one, or one core
// shared with busy loops, with fewer CPUs than the threads that may run.
TEST(VirtualTimeTest, EachSeedDrawsTheMachineItModels) {
  std::map<std::string, int> kinds;
  bool oneCpu = false;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    sim::StartVirtualTime(Options(seed, Schedule::kMachine));
    const std::string machine = sim::VirtualMachineInUse();
    sim::StopVirtualTime();
    sim::StartVirtualTime(Options(seed, Schedule::kMachine));
    EXPECT_EQ(sim::VirtualMachineInUse(), machine) << seed;
    sim::StopVirtualTime();
    ++kinds[machine.substr(0, machine.find(','))];
    oneCpu = oneCpu || machine.find(" 1 CPU") != std::string::npos;
  }
  EXPECT_GT(kinds["idle"], 150);
  EXPECT_GT(kinds["busy"], 0);
  EXPECT_GT(kinds["overloaded"], 0);
  EXPECT_GT(kinds["one core"], 0);
  EXPECT_EQ(kinds.size(), 4u);
  EXPECT_TRUE(oneCpu);
  sim::StartVirtualTime(Options(1));
  EXPECT_EQ(sim::VirtualMachineInUse(), "") << "the walk models no machine";
  sim::StopVirtualTime();
}

// On one CPU a woken thread cannot run while its waker holds the CPU: it
// runs once the waker waits. With CPUs to spare it may run meanwhile.
TEST(VirtualTimeTest, OnOneCpuTheWokenThreadWaitsForTheWakerToWait) {
  std::set<std::string> orders[2];  // by whether the machine has one CPU
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    sim::StartVirtualTime(Options(seed, Schedule::kMachine));
    const bool one = sim::VirtualMachineInUse().find(" 1 CPU") != std::string::npos;
    platform::Mutex lock;
    platform::CondVar cv;
    bool flag = false;
    std::string order;
    {
      platform::JoinableThread waiter([&] {
        platform::MutexLock hold(&lock);
        cv.WaitFor(lock, 5000, [&] {
          lock.AssertHeld();
          return flag;
        });
        order += "w";
      });
      platform::SleepThread(10);
      {
        platform::MutexLock hold(&lock);
        flag = true;
      }
      cv.NotifyAll();
      // A long stretch of work on the waker's CPU before it waits.
      for (int i = 0; i < 200; ++i) platform::YieldThread();
      {
        platform::MutexLock hold(&lock);
        order += "m";
      }
      platform::SleepThread(10);
    }
    sim::StopVirtualTime();
    orders[one ? 1 : 0].insert(order);
  }
  EXPECT_EQ(orders[1], std::set<std::string>{"mw"});
  EXPECT_TRUE(orders[0].count("wm") == 1) << "with CPUs to spare the woken runs meanwhile";
}

// The simulated threads share a system thread as fibers, yet each keeps its
// own errno across every hand-over.
TEST(VirtualTimeTest, EachThreadKeepsItsOwnErrno) {
  sim::StartVirtualTime(Options(3));
  std::vector<int> seen;
  {
    std::vector<platform::JoinableThread> threads;
    for (int t = 1; t <= 3; ++t) {
      threads.emplace_back([t, &seen] {
        errno = 100 + t;
        for (int i = 0; i < 5; ++i) platform::YieldThread();
        seen.push_back(errno - 100);
      });
    }
  }
  sim::StopVirtualTime();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

// Two threads take turns on a lock: the order they got it in.
std::string Interleaving(const sim::VirtualTimeOptions& options) {
  sim::StartVirtualTime(options);
  platform::Mutex lock;
  std::string order;
  {
    std::vector<platform::JoinableThread> threads;
    for (char name : {'a', 'b', 'c'}) {
      threads.emplace_back([&lock, &order, name] {
        for (int i = 0; i < 4; ++i) {
          platform::MutexLock hold(&lock);
          order += name;
        }
      });
    }
  }
  sim::StopVirtualTime();
  return order;
}

TEST(VirtualTimeTest, OneSeedGivesOneInterleavingAndSeedsReachOthers) {
  for (Schedule schedule : {Schedule::kRandomWalk, Schedule::kPriorities}) {
    std::set<std::string> seen;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      const std::string order = Interleaving(Options(seed, schedule));
      EXPECT_EQ(Interleaving(Options(seed, schedule)), order) << seed;
      EXPECT_EQ(order.size(), 12u);
      seen.insert(order);
    }
    EXPECT_GT(seen.size(), 5u) << static_cast<int>(schedule);
  }
}

// Without a change point the thread of highest priority runs until it
// ends; the change points are what lets the others cut in.
TEST(VirtualTimeTest, PrioritiesRunOneThreadUntilAChangePoint) {
  bool cutIn = false;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const std::string order = Interleaving(Options(seed, Schedule::kPriorities, 0));
    EXPECT_TRUE(order == "aaaabbbbcccc" || order == "aaaaccccbbbb" || order == "bbbbaaaacccc" ||
                order == "bbbbccccaaaa" || order == "ccccaaaabbbb" || order == "ccccbbbbaaaa")
        << order;
    const std::string changed = Interleaving(Options(seed, Schedule::kPriorities, 3));
    for (size_t i = 4; i < changed.size(); i += 4) {
      if (changed.substr(i - 4, 4) != std::string(4, changed[i - 4])) cutIn = true;
    }
  }
  EXPECT_TRUE(cutIn);
}

// The bounded schedule keeps the running thread while it can run, then the
// next in turn: with no deviation each thread takes the lock four times in
// a row, in start order. One deviation at a choice passes the turn on
// there, and every such schedule is one the search can name and replay.
TEST(VirtualTimeTest, TheBoundedScheduleDeviatesOnlyWhereItIsTold) {
  sim::VirtualTimeOptions bounded = Options(0, Schedule::kBounded);
  bounded.keepChoiceWidths = true;
  std::vector<int> widths;
  EXPECT_EQ(Interleaving(bounded), "aaaabbbbcccc");
  {
    // The widths of a run's choices, as the search reads them.
    sim::StartVirtualTime(bounded);
    platform::JoinableThread one([] { platform::YieldThread(); });
    platform::JoinableThread two([] { platform::YieldThread(); });
    widths = sim::VirtualChoiceWidthsForTesting();
    one.Join();
    two.Join();
    sim::StopVirtualTime();
  }
  EXPECT_EQ(widths, (std::vector<int>{2, 3}));

  std::set<std::string> orders;
  for (std::uint64_t choice = 1; choice <= 30; ++choice) {
    for (int skip = 1; skip <= 2; ++skip) {
      bounded.deviations = {{choice, skip}};
      const std::string order = Interleaving(bounded);
      EXPECT_EQ(Interleaving(bounded), order) << choice << ":" << skip;
      for (char name : {'a', 'b', 'c'}) {
        EXPECT_EQ(std::count(order.begin(), order.end(), name), 4) << order;
      }
      orders.insert(order);
    }
  }
  EXPECT_GT(orders.size(), 3u);
  EXPECT_TRUE(std::any_of(orders.begin(), orders.end(), [](const std::string& order) {
    return order.find("aaaa") == order.npos;
  })) << "no deviation cut a thread's run of the lock";
}

#if GTEST_HAS_DEATH_TEST
// Each thread holds one lock and waits for the other's.
void CrossedLocks() {
  sim::StartVirtualTime(Options(1));
  static platform::Mutex first("first");
  static platform::Mutex second("second");
  platform::JoinableThread other([] {
    platform::MutexLock hold(&second);
    platform::SleepThread(10);
    platform::MutexLock also(&first);
  });
  platform::MutexLock hold(&first);
  platform::SleepThread(10);
  platform::MutexLock also(&second);
}

// GoogleTest's regular expressions on Windows take no brackets and no code
// page 949 bytes: there the message is checked by its thread's name only.
#if defined(_WIN32)
constexpr char kDeadlockReport[] = "thread 1";
#else
// The scheduler's own report; a program says it under its name (run_test).
constexpr char kDeadlockReport[] =
    "교착 상태: 실행할 수 있는 스레드도, 기다리는 시한도 없습니다 \\(시드 1, 순서 "
    "walk, 가상 시간 10 ms, [0-9]+ 단계\\)\n"
    "  main: 잠금 \"second\" 을 기다림 \\(잡은 스레드: thread 1\\)\n"
    "  thread 1: 잠금 \"first\" 을 기다림 \\(잡은 스레드: main\\)\n";
#endif

TEST(VirtualTimeDeathTest, ADeadlockNamesEachThreadAndWhatItWaitsFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CrossedLocks(), ::testing::ExitedWithCode(3), kDeadlockReport);
}

// A system thread the simulation did not start takes one of its locks: the
// run cannot order it, and stops at once.
void ForeignThreadTakesALock() {
  static platform::Mutex lock("shared");
  static std::atomic<bool> simulating{false};
  // Started before the simulation: a system thread of its own.
  platform::JoinableThread foreign([] {
    while (!simulating.load()) {
    }
    platform::MutexLock hold(&lock);
  });
  sim::StartVirtualTime(Options(1));
  simulating = true;
  foreign.Join();
}

TEST(VirtualTimeDeathTest, AThreadOutsideTheSimulationThatTakesItsLocksAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ForeignThreadTakesALock(), "a thread outside the simulation used its locks");
}
#endif

}  // namespace

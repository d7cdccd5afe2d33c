// A run's own rules: the seed it takes, and what a deadlock in it does.
#include "run/run.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/mutex.h"
#include "platform/standard_output.h"
#include "platform/thread.h"
#include "run/options.h"

namespace {

TEST(RunTest, SeedsAreWholeDecimalNumbers) {
  std::uint64_t seed = 0;
  EXPECT_TRUE(run::ParseSeed("18446744073709551615", seed));
  EXPECT_EQ(seed, 18446744073709551615ULL);
  EXPECT_TRUE(run::ParseSeed("0", seed));
  EXPECT_EQ(seed, 0u);
  for (const char* wrong : {"", "-1", "+1", " 1", "1x", "0x1F", "18446744073709551616"}) {
    EXPECT_FALSE(run::ParseSeed(wrong, seed)) << wrong;
  }
}

#if GTEST_HAS_DEATH_TEST
// The main thread holds a lock and joins a thread that waits for it.
void JoinAWaiterOfMyLock() {
  platform::SetProgramName("printsim");
  sim::VirtualTimeOptions options;
  options.threadName = "runner";
  run::StartClock(&options);
  static platform::Mutex held("held");
  platform::MutexLock hold(&held);
  platform::JoinableThread waiter([] { platform::MutexLock also(&held); });
  waiter.Join();
}

// GoogleTest's regular expressions on Windows take no brackets and no code
// page 949 bytes: there the message is checked by its thread's name only.
#if defined(_WIN32)
constexpr char kRunDeadlock[] = "thread 1";
#else
constexpr char kRunDeadlock[] =
    "printsim: 교착 상태: 실행할 수 있는 스레드도, 기다리는 시한도 없습니다 \\(시드 1, 순서 "
    "walk, 가상 시간 0 ms, [0-9]+ 단계\\)\n"
    "  runner: thread 1 이 끝나기를 기다림\n"
    "  thread 1: 잠금 \"held\" 을 기다림 \\(잡은 스레드: runner\\)\n";
#endif

// A program's deadlock is said under its name, each thread on a line of
// its own, and ends it with status 3.
TEST(RunDeathTest, ADeadlockIsSaidUnderTheProgramsNameAndEndsItWithThree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(JoinAWaiterOfMyLock(), ::testing::ExitedWithCode(3), kRunDeadlock);
}
#endif

}  // namespace

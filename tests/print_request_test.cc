/*
 * Drives the path of a print request and compares the exact console text it leaves. Print answers
 * the caller and, for an accepted request, starts a print thread; PrintThread, called directly in
 * one test, queues the job and either prints or leaves it to the running worker. Tests that need a
 * busy printer set the shared state by hand, and direct reads or writes of that state hold its
 * lock.
 */
#include "service/print_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/standard_output.h"
#include "service/job_queue.h"
#include "sim/testing/fault_plan.h"
#include "sim/virtual_time.h"
#include "tests/service_fixture.h"
#include "tests/support/print_form.h"

namespace {

using PrintRequestTest = ServiceTest;

// Fakes a printer state without a worker, so nothing resets it afterwards. It takes the lock
// itself, so call it without holding the lock.
void SetPrinting(unsigned char printing, unsigned char stop) {
  platform::MutexLock lock(&Service().lock);
  Service().printer = printing != 0 ? PrinterState::kPrinting : PrinterState::kIdle;
  Service().STOP_SIGNAL = stop;
}

// The print thread prints while Print pauses: its file is named after the
// moment of the request, and the request's 2 s are over when it returns.
TEST_F(PrintRequestTest, AnAcceptedRequestQueuesAndPrints) {
  WriteFile("abc.txt", NumberedLines(12));
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    RunThreadsInVirtualTime(seed);
    platform::StartOutputCapture();
    env->Reset();
    Print("userA", "abc.txt");
    EXPECT_EQ(env->Now() - FakeEnv::kStart, 2);
    // Print may return before its thread is done, so the console and the file are read only after
    // this wait.
    ASSERT_TRUE(WaitForPrintThreads(10000));
    EXPECT_EQ(Console(), "userA\nabc.txt\n1\nuserA abc.txt\n");
    std::vector<int> sleeps = env->Sleeps();  // the two threads', in either order
    std::sort(sleeps.begin(), sleeps.end());
    // Twelve lines make pages of 10 and 2 with one 1000 ms pause between them; the 2000 ms is
    // Print's own.
    EXPECT_EQ(sleeps, (std::vector<int>{1000, 2000})) << seed;
    EXPECT_EQ(ReadFile(kFirstOutput), NumberedLines(10) + kStamp0 + "L11\nL12\n" + kStamp1);
    StopThreadsInVirtualTime();
    // The clock restarts for each seed, so the next run uses this file name again.
    std::filesystem::remove(kFirstOutput);
  }
}

TEST_F(PrintRequestTest, RefusedCancelledAndStopRequestsStartNoThread) {
  const struct {
    const char* user;
    const char* file;
    const char* console;
  } cases[] = {
      {"userD", "abc.txt", "없는 사용자입니다.\n"},
      {"abc.txt", "userA", "없는 사용자입니다.\n"},
      {"return", "main", "취소"},
      {"stop", "print", "현재 프린트중인 문서가 존재하지않습니다.\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.user) + " " + test.file);
    env->Reset();
    platform::StartOutputCapture();
    Print(test.user, test.file);
    EXPECT_EQ(Console(), test.console);
    EXPECT_EQ(env->Sleeps(), std::vector<int>{2000});
    // Released at the end of each iteration, before the next Print.
    platform::MutexLock lock(&Service().lock);
    EXPECT_EQ(Service().printThreads, 0);
  }
}

TEST_F(PrintRequestTest, StopWhilePrintingRaisesTheSignalSilently) {
  SetPrinting(1, 0);
  Print("stop", "print");
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(StopSignal(), 1);
  SetPrinting(0, 0);
}

TEST_F(PrintRequestTest, StatusShowsPrintingOrStopped) {
  PrintStatus();
  SetPrinting(1, 0);
  PrintStatus();
  SetPrinting(1, 1);
  PrintStatus();
  // Three calls give two lines: an idle printer shows nothing, and a raised stop hides the
  // printing message.
  EXPECT_EQ(Console(), "출력중\n중지!\n");
}

TEST_F(PrintRequestTest, ARequestBehindARunningWorkerIsToldItsPlace) {
  // With the worker's role taken, PrintThread queues its job and returns without printing.
  ASSERT_TRUE(BecomeWorkerForTesting());
  {
    platform::MutexLock lock(&Service().lock);
    EnqueueJob(Service().queue, "userA", "abc.txt");
    EnqueueJob(Service().queue, "userB", "nts.txt");
    EnqueueJob(Service().queue, "userC", "asdf.txt");
  }
  platform::StartOutputCapture();
  PrintThread("userA", "x.txt");
  // Three jobs are ahead, hence place 3, while the count of 4 includes the new job.
  EXPECT_EQ(Console(),
            "대기 3번입니다\nuserA\nx.txt\n4\n"
            "userA abc.txt\nuserB nts.txt\nuserC asdf.txt\nuserA x.txt\n");
  // Fills the fifth and last place, so z.txt is refused and the count stays 5.
  PrintThread("userA", "y.txt");
  platform::StartOutputCapture();
  PrintThread("userA", "z.txt");
  EXPECT_EQ(Console(), "대기열 초과입니다.");

  platform::MutexLock lock(&Service().lock);
  EXPECT_EQ(Service().queue.queueCount, 5);
}

TEST_F(PrintRequestTest, AThreadThatCannotStartLosesTheRequestQuietly) {
  sim::PlanFaultsForTesting({{platform::Fault::kThreadStart, 1, EAGAIN}});
  Print("userA", "abc.txt");
  sim::PlanFaultsForTesting({});
  EXPECT_EQ(Console(), "");
  platform::MutexLock lock(&Service().lock);
  EXPECT_EQ(Service().printThreads, 0);
  // The print thread does the queueing, so one that never ran leaves no job behind.
  EXPECT_EQ(Service().queue.queueCount, 0);
}

}  // namespace

// Calls that fail where the platform is made to fail them: a rewind, a
// write, the removal of a cut file, a thread start. Each failure that
// changes a job is said with its reason, and no job leaves a file it did
// not print.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fault.h"
#include "platform/standard_output.h"
#include "service/print_request.h"
#include "service/state.h"
#include "sim/testing/fault_plan.h"
#include "tests/service_fixture.h"
#include "tests/support/print_form.h"
#include "text/line_rules.h"

namespace {

using platform::Fault;

class InjectedFaultTest : public ServiceTest {
 protected:
  void TearDown() override {
    sim::PlanFaultsForTesting({});
    ServiceTest::TearDown();
  }
};

// A text longer than a read block: the worker reads it again to print it.
// One that fits a block is printed from the bytes it was measured in.
const std::string& TwoBlocks() {
  static const std::string text = NumberedLines(12000);
  return text;
}

// The worker rewinds the measured input before it makes the output: when
// the rewind fails, the job is refused as unreadable and no empty file is
// left.
TEST_F(InjectedFaultTest, AFailedRewindLeavesNoFile) {
  if (!sim::StreamFaultsSupported()) GTEST_SKIP() << "no stream faults here";
  ASSERT_GT(TwoBlocks().size(), std::size_t{64} * 1024);
  WriteFile("in.txt", TwoBlocks());
  SetSupply(1e6, 1e9);
  sim::PlanFaultsForTesting({{Fault::kSeek, 1, EIO}});
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "printsim: in.txt: Input/output error\n");
  EXPECT_EQ(Console(), "입력 파일을 읽을 수 없습니다.\n\n");
  EXPECT_TRUE(OutputFiles().empty()) << "no output file";
  EXPECT_EQ(CurrentSupply().paper, 1e6);
  EXPECT_EQ(CurrentSupply().ink, 1e9);
}

// A job whose write fails leaves no cut file and gives back what it
// consumed; when even the removal fails, that is said too.
TEST_F(InjectedFaultTest, AFailedWriteRemovesTheCutFileOrSaysWhyItCannot) {
  if (!sim::StreamFaultsSupported()) GTEST_SKIP() << "no stream faults here";
  WriteFile("in.txt", NumberedLines(12));
  sim::PlanFaultsForTesting({{Fault::kOutputWrite, 1, ENOSPC}});
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("printsim: ") + kFirstOutput + ": No space left on device\n");
  EXPECT_TRUE(OutputFiles().empty()) << "no cut file";
  EXPECT_EQ(CurrentSupply().paper, 100);
  EXPECT_EQ(CurrentSupply().ink, 300000);

  sim::PlanFaultsForTesting({{Fault::kOutputWrite, 1, ENOSPC}, {Fault::kRemove, 1, EACCES}});
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  const std::string said = testing::internal::GetCapturedStderr();
  const std::vector<std::string> outputs = OutputFiles();
  ASSERT_EQ(outputs.size(), 1u) << "the cut file stays, said";
  const std::string& cut = outputs[0];
  EXPECT_EQ(said, "printsim: " + cut + ": No space left on device\n" + "printsim: " + cut +
                      ": 쓰다 만 파일을 지우지 못했습니다: Permission denied\n");
  EXPECT_EQ(CurrentSupply().paper, 100) << "what it consumed is given back all the same";
}

// A request whose thread cannot start is lost, as the service has it, and
// said on standard error with the reason: the run then fails.
TEST_F(InjectedFaultTest, ARequestWhoseThreadCannotStartIsSaid) {
  WriteFile("abc.txt", NumberedLines(3));
  sim::PlanFaultsForTesting({{Fault::kThreadStart, 1, EAGAIN}});
  testing::internal::CaptureStderr();
  Print("userA", "abc.txt");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      said.rfind("printsim: userA abc.txt: 인쇄 스레드를 시작할 수 없어 인쇄 요청을 잃었습니다: ",
                 0),
      0u)
      << said;
  EXPECT_EQ(Console(), "") << "the service itself says nothing of it";
  EXPECT_TRUE(platform::RunFailed());
  EXPECT_TRUE(OutputFiles().empty());
}

// The fake clock's, but no thread starts, and the start that fails says no
// reason, as a system out of threads may not.
class NoThreadsEnv final : public platform::Env {
 public:
  explicit NoThreadsEnv(platform::Env& clock) : clock_(clock) {}
  std::time_t Now() override { return clock_.Now(); }
  bool LocalTime(std::time_t t, std::tm& local) override { return clock_.LocalTime(t, local); }
  void SleepMs(int ms) override { clock_.SleepMs(ms); }
  void WaitMs(platform::Mutex& mutex, platform::CondVar& cv, int ms,
              const std::function<bool()>& done) override REQUIRES(mutex) {
    clock_.WaitMs(mutex, cv, ms, done);
  }
  bool StartDetachedThread(std::function<void()>) override { return false; }

 private:
  platform::Env& clock_;
};

// A thread that could not start and gave no reason was refused for want of
// resources: an error that an earlier call left behind is not its reason.
TEST_F(InjectedFaultTest, AThreadStartThatFailsWithoutAReasonIsSaidAsWantOfResources) {
  WriteFile("abc.txt", NumberedLines(3));
  NoThreadsEnv noThreads(*env);
  platform::InstallEnv(&noThreads);
  testing::internal::CaptureStderr();
  errno = ENOENT;
  Print("userA", "abc.txt");
  const std::string said = testing::internal::GetCapturedStderr();
  platform::InstallEnv(&*env);
  EXPECT_EQ(
      said,
      "printsim: userA abc.txt: 인쇄 스레드를 시작할 수 없어 인쇄 요청을 잃었습니다: Resource "
      "temporarily unavailable\n");
}

// A read that fails before the job's first line leaves no empty file, and
// says the read's own reason.
TEST_F(InjectedFaultTest, AReadThatFailsBeforeTheFirstLineLeavesNoFile) {
  if (!sim::StreamFaultsSupported()) GTEST_SKIP() << "no stream faults here";
  const struct {
    int error;
    const char* said;
  } cases[] = {{EIO, "printsim: in.txt: Input/output error\n"},
               {ENXIO, "printsim: in.txt: No such device or address\n"}};
  for (const auto& c : cases) {
    WriteFile("in.txt", TwoBlocks());
    // The first read past the measure's is the copy's first.
    std::string console = "없는 파일입니다.\n\n";
    std::string said;
    for (int read = 1; read <= 64 && console == "없는 파일입니다.\n\n"; ++read) {
      SetSupply(1e6, 1e9);
      sim::PlanFaultsForTesting({{Fault::kInputRead, read, c.error}});
      testing::internal::CaptureStderr();
      platform::StartOutputCapture();  // each read's own console
      PrintQueued({"in.txt"});
      said = testing::internal::GetCapturedStderr();
      console = Console();
    }
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(console, "입력 파일을 읽을 수 없습니다.\n\n");
    EXPECT_TRUE(OutputFiles().empty()) << "no empty file";
    EXPECT_EQ(CurrentSupply().paper, 1e6);
  }
}

// A clock that cannot be read never names a file of the year 1900: without
// a reading the job makes no file, said; mid-job, a page is stamped with
// the reading before it, said.
TEST_F(InjectedFaultTest, AClockThatFailsIsSaidAndNamesNoFile) {
  WriteFile("in.txt", NumberedLines(12));
  sim::PlanFaultsForTesting({{Fault::kClock, 1, EINVAL}, {Fault::kClock, 2, EINVAL}});
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "printsim: 시계: Invalid argument\n");
  EXPECT_EQ(Console(), "출력 파일을 만들 수 없습니다.\n\n");
  EXPECT_TRUE(OutputFiles().empty());
  EXPECT_EQ(CurrentSupply().paper, 100);

  // The worker's first reading names the file; the second stamps page 1.
  sim::PlanFaultsForTesting({{Fault::kClock, 2, EINVAL}});
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("printsim: ") + kFirstOutput +
                ": 시계를 읽을 수 없어 앞의 시각을 찍었습니다: Invalid argument\n");
  ASSERT_EQ(OutputFiles(), std::vector<std::string>{kFirstOutput});
  const std::vector<std::string> lines = SplitLines(ReadFile(kFirstOutput));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[10], "2026-03-04 05:06:07") << "the reading that named the file";
  EXPECT_EQ(CurrentSupply().paper, 98) << "both pages printed";
}

// An input larger than the read buffer is read again as it prints: a read
// that fails there ends the job after its last whole line, stamped, having
// consumed what it printed; one that fails before its first line leaves no
// file. Every read the job makes is tried in turn.
TEST_F(InjectedFaultTest, AReadThatFailsMidPrintLeavesAStampedPrefix) {
  if (!sim::StreamFaultsSupported()) GTEST_SKIP() << "no stream faults here";
  std::string large;
  for (int i = 1; large.size() <= 70 * 1024; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(kLineBytes - 1, 'x');
    large += line + "\n";
  }
  WriteFile("large.txt", large);
  const std::string whole = FullPrint(large);
  int cut = 0;
  int lost = 0;
  int retried = 0;
  for (int read = 1; read <= 64; ++read) {
    for (const std::string& output : OutputFiles()) std::filesystem::remove(folder / output);
    SetSupply(100, 300000);
    sim::PlanFaultsForTesting({{Fault::kInputRead, read, EIO}});
    testing::internal::CaptureStderr();
    PrintQueued({"large.txt"});
    const std::string said = testing::internal::GetCapturedStderr();
    const bool met = !sim::FiredFaultsForTesting().empty();
    sim::PlanFaultsForTesting({});
    if (!met) break;
    const std::vector<std::string> outputs = OutputFiles();
    // A failed read that the stream retried lost nothing: the print is
    // whole, and nothing need be said.
    if (said.empty() && outputs.size() == 1 &&
        IsPrefixAtLineBoundary(ReadFile(outputs[0]), whole) &&
        SplitLines(ReadFile(outputs[0])).size() == SplitLines(whole).size()) {
      ++retried;
      continue;
    }
    EXPECT_EQ(said, "printsim: large.txt: Input/output error\n") << "read " << read;
    if (outputs.empty()) {
      ++lost;
      EXPECT_EQ(CurrentSupply().paper, 100) << "read " << read;
      continue;
    }
    ASSERT_EQ(outputs.size(), 1u);
    const std::string printed = ReadFile(outputs[0]);
    EXPECT_TRUE(IsStampedPrefix(printed, whole)) << "read " << read;
    const PrintedPages pages = ReadPrint(printed);
    EXPECT_TRUE(pages.endsWithStamp) << "read " << read;
    EXPECT_EQ(CurrentSupply().paper, 100 - pages.stamps) << "read " << read;
    EXPECT_EQ(CurrentSupply().ink, 300000 - InkOf(pages.lines)) << "read " << read;
    cut += pages.stamps > 0 && printed.size() < whole.size();
  }
  EXPECT_GT(cut, 0) << "some read failed after pages were printed";
  EXPECT_GT(lost, 0) << "some read failed at admission or before the first line";
  EXPECT_GT(retried, 0) << "some read failed and was read again";
}

}  // namespace

// Calls that fail where the platform is made to fail them: a rewind, a
// write, the removal of a cut file, a thread start. Each failure that
// changes a job is said with its reason, and no job leaves a file it did
// not print.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/standard_output.h"
#include "service/print_request.h"
#include "service/state.h"
#include "tests/service_fixture.h"
#include "tests/support/print_form.h"

namespace {

using platform::Fault;

class InjectedFaultTest : public ServiceTest {
 protected:
  void TearDown() override {
    platform::PlanFaultsForTesting({});
    ServiceTest::TearDown();
  }
};

// The worker rewinds the measured input before it makes the output: when
// the rewind fails, the job is refused as unreadable and no empty file is
// left.
TEST_F(InjectedFaultTest, AFailedRewindLeavesNoFile) {
  if (!platform::StreamFaultsSupported()) GTEST_SKIP() << "no stream faults here";
  WriteFile("in.txt", NumberedLines(12));
  platform::PlanFaultsForTesting({{Fault::kSeek, 1, EIO}});
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "printsim: in.txt: Input/output error\n");
  EXPECT_EQ(Console(), "입력 파일을 읽을 수 없습니다.\n\n");
  EXPECT_TRUE(OutputFiles().empty()) << "no output file";
  EXPECT_EQ(CurrentSupply().paper, 100);
  EXPECT_EQ(CurrentSupply().ink, 300000);
}

// A job whose write fails leaves no cut file and gives back what it
// consumed; when even the removal fails, that is said too.
TEST_F(InjectedFaultTest, AFailedWriteRemovesTheCutFileOrSaysWhyItCannot) {
  if (!platform::StreamFaultsSupported()) GTEST_SKIP() << "no stream faults here";
  WriteFile("in.txt", NumberedLines(12));
  platform::PlanFaultsForTesting({{Fault::kOutputWrite, 1, ENOSPC}});
  testing::internal::CaptureStderr();
  PrintQueued({"in.txt"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("printsim: ") + kFirstOutput + ": No space left on device\n");
  EXPECT_TRUE(OutputFiles().empty()) << "no cut file";
  EXPECT_EQ(CurrentSupply().paper, 100);
  EXPECT_EQ(CurrentSupply().ink, 300000);

  platform::PlanFaultsForTesting({{Fault::kOutputWrite, 1, ENOSPC}, {Fault::kRemove, 1, EACCES}});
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
  platform::PlanFaultsForTesting({{Fault::kThreadStart, 1, EAGAIN}});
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

}  // namespace

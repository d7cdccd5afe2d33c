// Many requests from several threads against one worker, in simulated time:
// every accepted job is printed once (whole, stopped or empty) or refused
// with its message, and the supply accounts for exactly what was written.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/print_request.h"
#include "tests/print_form.h"
#include "tests/service_fixture.h"

namespace {

using JobConservationTest = ServiceTest;

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_F(JobConservationTest, EveryAcceptedJobIsPrintedOnceOrRefused) {
  constexpr int kSubmitters = 4;
  constexpr int kRequestsEach = 300;
  constexpr int kStopEvery = 37;  // every so often a submitter stops the printer

  std::string job;
  for (int i = 1; i <= 11; ++i) job += "line " + std::to_string(i) + " of the job\n";
  WriteFile("job.txt", job);
  const std::string fullPrint = job.substr(0, job.find("line 11")) + "2026-01-01 00:00:00\n" +
                                "line 11 of the job\n2026-01-01 00:00:00\n";
  SetSupply(1e6, 1e9);

  // Checked at every page pause, while a worker holds a job.
  std::atomic<int> pausing{0};
  std::atomic<bool> invariantsHeld{true};
  env->OnPause([&] {
    if (pausing.fetch_add(1) != 0) invariantsHeld = false;  // a second worker
    {
      std::lock_guard<std::mutex> guard(Service().lock);
      if (Service().queueCount < 1 || Service().queueCount > 5 || !Service().workerRunning) {
        invariantsHeld = false;
      }
    }
    pausing.fetch_sub(1);
  });

  std::atomic<int> submitted{0};
  std::vector<std::thread> submitters;
  for (int t = 0; t < kSubmitters; ++t) {
    submitters.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        if (t == 0 && i % kStopEvery == kStopEvery - 1) {
          Print("stop", "print");
        } else {
          Print("userB", "job.txt");
          ++submitted;
        }
      }
    });
  }
  for (std::thread& submitter : submitters) submitter.join();
  ASSERT_TRUE(WaitForPrintThreads(60000));

  const std::string console = Console();
  const size_t refused = Occurrences(console, "대기열 초과입니다.");
  const std::vector<std::string> outputs = OutputFiles();
  EXPECT_GT(outputs.size(), 5u);
  EXPECT_EQ(outputs.size() + refused, static_cast<size_t>(submitted.load()));
  EXPECT_EQ(Occurrences(console, "대기열 초과!"), 0u);
  EXPECT_TRUE(invariantsHeld);

  int stamps = 0;
  double ink = 0;
  for (const std::string& name : outputs) {
    const std::string out = ReadFile(name);
    EXPECT_TRUE(IsPrefixAtLineBoundary(out, fullPrint)) << name << ":\n" << out;
    for (const std::string& line : SplitLines(out)) {
      if (IsPageStamp(line)) {
        ++stamps;
        continue;
      }
      ink += 1;  // its newline
      for (char c : line) ink += c != ' ';
    }
  }
  EXPECT_EQ(CurrentSupply().paper, 1e6 - stamps);
  EXPECT_EQ(CurrentSupply().ink, 1e9 - ink);
  std::lock_guard<std::mutex> guard(Service().lock);
  EXPECT_EQ(Service().queueCount, 0);
  EXPECT_EQ(Service().printing, 0);
  EXPECT_EQ(Service().STOP_SIGNAL, 0);
  EXPECT_FALSE(Service().workerRunning);
}

}  // namespace

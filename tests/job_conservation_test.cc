// Thousands of requests from several threads against one worker, in
// simulated time and with a supply that runs out: every accepted job is
// printed once (whole, stopped or empty), refused for a full queue or for the
// supply, each with its message, and the supply accounts for exactly what was
// written.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "service/print_request.h"
#include "service/print_worker.h"
#include "tests/print_form.h"
#include "tests/service_fixture.h"

namespace {

using JobConservationTest = ServiceTest;

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

bool IsNumber(const std::string& line) {
  if (line.empty()) return false;
  for (char c : line) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

TEST_F(JobConservationTest, EveryRequestIsPrintedStoppedOrRefused) {
  constexpr int kSubmitters = 4;
  constexpr int kRequestsEach = 1000;
  constexpr int kStopEvery = 37;  // now and then a submitter stops the printer
  constexpr double kPaper = 100;  // sheets: runs out after about 50 jobs of 2 pages
  constexpr double kInk = 2000;   // units: runs out after about 10 jobs

  std::string job;
  for (int i = 1; i <= 11; ++i) job += "line " + std::to_string(i) + " of the job\n";
  WriteFile("job.txt", job);
  const std::string fullPrint = FullPrint(job);
  SetSupply(kPaper, kInk);

  // Checked at every page pause, while the worker holds a job.
  std::atomic<int> pausing{0};
  std::atomic<bool> invariantsHeld{true};
  env->OnPause([&] {
    if (pausing.fetch_add(1) != 0) invariantsHeld = false;  // a second worker
    {
      ServiceState& s = Service();
      platform::MutexLock lock(&s.lock);
      if (s.queueCount < 1 || s.queueCount > kQueueSlots || !s.workerRunning ||
          s.supply.paper < 0 || s.supply.ink < 0) {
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
  ASSERT_TRUE(WaitForPrintThreads(120000));

  const std::string console = Console();
  const size_t queueFull = Occurrences(console, "대기열 초과입니다.");
  const size_t shortOfSupply =
      Occurrences(console, "잉크가 부족합니다...관리자에게 문의하세요\n") +
      Occurrences(console, "종이가가 부족합니다...관리자에게 문의하세요\n") +
      Occurrences(console, "잉크와 종이가 부족합니다...관리자에게 문의하세요\n");
  const std::vector<std::string> outputs = OutputFiles();
  EXPECT_GT(outputs.size(), 5u);
  EXPECT_GT(shortOfSupply, 0u) << outputs.size() << " printed, " << queueFull << " refused";
  EXPECT_EQ(outputs.size() + queueFull + shortOfSupply, static_cast<size_t>(submitted.load()));
  EXPECT_EQ(Occurrences(console, "대기열 초과!"), 0u);
  EXPECT_TRUE(invariantsHeld);
  for (const std::string& line : SplitLines(console)) {
    if (IsNumber(line)) {
      EXPECT_LE(std::stoi(line), kQueueSlots) << "a queue count echoed";
    }
  }

  int stamps = 0;
  double ink = 0;
  for (const std::string& name : outputs) {
    const std::string out = ReadFile(name);
    EXPECT_TRUE(IsPrefixAtLineBoundary(out, fullPrint)) << name << ":\n" << out;
    const PrintedPages pages = ReadPrint(out);
    stamps += pages.stamps;
    ink += InkOf(pages.lines);
  }
  const Supply left = CurrentSupply();
  EXPECT_EQ(left.paper, kPaper - stamps);
  EXPECT_EQ(left.ink, kInk - ink);
  EXPECT_GE(left.paper, 0);
  EXPECT_GE(left.ink, 0);
  platform::MutexLock lock(&Service().lock);
  EXPECT_EQ(Service().queueCount, 0);
  EXPECT_EQ(Service().printing, 0);
  EXPECT_EQ(Service().STOP_SIGNAL, 0);
  EXPECT_FALSE(Service().workerRunning);
}

}  // namespace

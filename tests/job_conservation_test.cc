// Requests from several threads against one worker, in simulated time and
// with a supply that runs out: every accepted job is printed once (whole,
// stopped or empty), refused for a full queue or for the supply, each with
// its message, and the supply accounts for exactly what was written.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "service/print_request.h"
#include "service/print_worker.h"
#include "tests/service_fixture.h"
#include "tests/support/conservation.h"
#include "tests/support/print_form.h"

namespace {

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

class JobConservationTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    const std::string job = NumberedLines(11, "line ", " of the job");
    WriteFile("job.txt", job);
    fullPrint_ = FullPrint(job);
    // Checked at every page pause, while the worker holds a job.
    env->OnPause([this] {
      if (pausing_.fetch_add(1) != 0) invariantsHeld_ = false;  // a second worker
      {
        ServiceState& s = Service();
        platform::MutexLock lock(&s.lock);
        // A pausing worker holds its job in the queue.
        if (!StateProblems(s).empty() || s.queue.queueCount < 1) invariantsHeld_ = false;
      }
      pausing_.fetch_sub(1);
    });
  }

  /// Runs `submit(thread, i)` for i below `each` on `threads` threads at once
  /// and waits for every print thread they started.
  void Submit(int threads, int each, const std::function<void(int, int)>& submit) {
    std::vector<platform::JoinableThread> submitters;
    for (int t = 0; t < threads; ++t) {
      submitters.emplace_back([&submit, t, each] {
        for (int i = 0; i < each; ++i) submit(t, i);
      });
    }
    for (platform::JoinableThread& submitter : submitters) submitter.Join();
    ASSERT_TRUE(WaitForPrintThreads(120000));
  }

  /// What became of the requests: printed, or refused for the supply.
  struct Outcomes {
    size_t printed = 0;
    size_t shortages = 0;
  };

  /// Checks that each of `accepted` requests was printed or refused with its
  /// message, that the supply, `paper` and `ink` at the start plus what was
  /// added, went down by exactly what the output files hold, and that the
  /// printer ended idle.
  Outcomes ExpectEveryJobAccountedFor(int accepted, double paper, double ink) {
    const std::string console = Console();
    const size_t queueFull = Occurrences(console, "대기열 초과입니다.");
    const size_t shortOfSupply =
        Occurrences(console, "잉크가 부족합니다...관리자에게 문의하세요\n") +
        Occurrences(console, "종이가가 부족합니다...관리자에게 문의하세요\n") +
        Occurrences(console, "잉크와 종이가 부족합니다...관리자에게 문의하세요\n");
    const std::vector<std::string> outputs = OutputFiles();
    EXPECT_EQ(outputs.size() + queueFull + shortOfSupply, static_cast<size_t>(accepted));
    EXPECT_EQ(Occurrences(console, "대기열 초과!"), 0u);
    EXPECT_TRUE(invariantsHeld_);
    for (const std::string& line : SplitLines(console)) {
      if (IsNumber(line)) {
        EXPECT_LE(std::stoi(line), kQueueSlots) << "a queue count echoed";
      }
    }

    std::vector<std::string> problems;
    const OutputsRead read = ReadOutputs(folder.string(), {"job.txt"}, {fullPrint_}, problems);
    EXPECT_EQ(read.names.size(), outputs.size());
    const std::vector<std::string> conservation =
        ConservationProblems(Supply{paper, ink}, Supply{0, 0}, read);
    problems.insert(problems.end(), conservation.begin(), conservation.end());
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(StopSignal(), 0);
    return Outcomes{outputs.size(), shortOfSupply};
  }

 private:
  std::string fullPrint_;
  std::atomic<int> pausing_{0};
  std::atomic<bool> invariantsHeld_{true};
};

// Ten thousand requests from four threads at once.
TEST_F(JobConservationTest, EveryRequestIsPrintedStoppedOrRefused) {
  constexpr int kStopEvery = 37;  // now and then a submitter stops the printer
  constexpr double kPaper = 100;  // sheets: runs out after about 50 jobs of 2 pages
  constexpr double kInk = 2000;   // units: runs out after about 10 jobs
  SetSupply(kPaper, kInk);

  std::atomic<int> accepted{0};
  Submit(4, 2500, [&](int t, int i) {
    if (t == 0 && i % kStopEvery == kStopEvery - 1) {
      Print("stop", "print");
    } else {
      Print("userB", "job.txt");
      ++accepted;
    }
  });
  // A stop stays raised until the queue empties, and submitters that outrun
  // the worker (under a sanitizer, on an idle machine) can keep it from
  // emptying: every job then ends stopped, and the ink never runs out. One
  // request at a time after them reaches the end of the supply for sure.
  for (int i = 0; i < 20 && Occurrences(Console(), "부족합니다...관리자에게 문의하세요") == 0;
       ++i) {
    Print("userB", "job.txt");
    ++accepted;
    ASSERT_TRUE(WaitForPrintThreads(120000));
  }
  const Outcomes outcomes = ExpectEveryJobAccountedFor(accepted, kPaper, kInk);
  // The run reached both ends of the supply rule.
  EXPECT_GT(outcomes.printed, 5u);
  EXPECT_GT(outcomes.shortages, 0u) << outcomes.printed << " printed";
}

// Many threads at once, each a short burst of requests, stops and refills:
// a refill lands while jobs are measured and printed, and none is lost.
TEST_F(JobConservationTest, BurstsOfRequestsStopsAndRefillsFromManyThreads) {
  constexpr int kThreads = 16;
  constexpr int kEach = 60;
  constexpr double kPaper = 20;
  constexpr double kInk = 500;
  constexpr double kRefillPaper = 2;
  constexpr double kRefillInk = 100;
  SetSupply(kPaper, kInk);

  std::atomic<int> accepted{0};
  std::atomic<int> refills{0};
  Submit(kThreads, kEach, [&](int t, int i) {
    if (t % 4 == 1 && i % 10 == 9) {
      Print("stop", "print");
    } else if (t % 4 == 2 && i % 10 == 5) {
      AddToPrinterSupply(kRefillPaper, kRefillInk);
      ++refills;
    } else {
      Print(t % 2 == 0 ? "userA" : "userC", "job.txt");
      ++accepted;
    }
  });
  ExpectEveryJobAccountedFor(accepted, kPaper + refills * kRefillPaper,
                             kInk + refills * kRefillInk);
}

}  // namespace

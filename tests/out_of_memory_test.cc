// Memory that runs out inside the service: every change of its state either
// completes or leaves the state as it was, each allocation of an operation
// made to fail in turn; and a worker that runs out of memory never leaves
// the printer busy, a job half-printed or a file cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "platform/standard_output.h"
#include "service/print_worker.h"
#include "service/state.h"
#include "tests/failing_allocator.h"
#include "tests/service_fixture.h"
#include "tests/support/print_form.h"

namespace {

// A file name longer than a string keeps in place, so that copying it
// allocates.
constexpr char kLongName[] = "a-name-longer-than-fifteen.txt";

// All of the state a change could leave half-made.
struct Seen {
  PrinterState printer;
  unsigned char stop;
  int queued;
  std::vector<std::string> queue;  // user and file of each queued job
  std::string currentUser;
  std::string currentFile;
  std::string jobFile;
  std::int64_t jobPages;
  double paper;
  double ink;
  bool operator==(const Seen& other) const {
    return printer == other.printer && stop == other.stop && queued == other.queued &&
           queue == other.queue && currentUser == other.currentUser &&
           currentFile == other.currentFile && jobFile == other.jobFile &&
           jobPages == other.jobPages && paper == other.paper && ink == other.ink;
  }
};

Seen SeeState() {
  platform::MutexLock lock(&Service().lock);
  Seen seen{
      Service().printer,      Service().STOP_SIGNAL, Service().queue.queueCount, {},
      Service().currentUser,  Service().currentFile, Service().jobFile,          Service().jobPages,
      Service().supply.paper, Service().supply.ink};
  for (int i = 0; i < Service().queue.queueCount; ++i) {
    seen.queue.push_back(Service().queue.jobs[i].user + " " + Service().queue.jobs[i].file);
  }
  return seen;
}

class OutOfMemoryTest : public ServiceTest {
 protected:
  // Runs `operation` after `prepare`, once with each of its allocations
  // failing in turn and once with none, and holds the state after it to
  // the state before (when it failed) or to the one a whole run leaves.
  // Returns the allocations the operation makes.
  int EachAllocationFailing(const std::function<void()>& prepare,
                            const std::function<void()>& operation) {
    prepare();
    const Seen before = SeeState();
    operation();
    const Seen after = SeeState();
    EXPECT_FALSE(before == after) << "the operation changes nothing";
    for (int ordinal = 1;; ++ordinal) {
      prepare();
      platform::StartErrorCapture();
      FailAllocationForTesting(ordinal);
      bool completed = true;
      try {
        operation();
      } catch (const std::bad_alloc&) {
        completed = false;
      }
      const bool failed = AllocationFailedForTesting();
      FailAllocationForTesting(0);
      platform::StopErrorCapture();
      const Seen seen = SeeState();
      if (completed) {
        EXPECT_TRUE(seen == after) << "allocation " << ordinal << ": completed, not whole";
      } else {
        EXPECT_TRUE(seen == before) << "allocation " << ordinal << ": failed, not as it was";
      }
      if (!failed) return ordinal - 1;
    }
  }

  void Reset() {
    ResetServiceState();
    SetUsers({"userA", "userB", "userC"});
    SetSupply(100, 300000);
  }
};

TEST_F(OutOfMemoryTest, EveryChangeOfStateCompletesOrLeavesTheStateAsItWas) {
  auto queueOf = [this](int jobs) {
    Reset();
    platform::MutexLock lock(&Service().lock);
    for (int i = 0; i < jobs; ++i)
      EnqueueJob(Service().queue, "userB", kLongName + std::to_string(i));
  };
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"a request to an idle printer", [&] { queueOf(0); },
       [] { QueueOrBecomeWorker("userA", kLongName, 1); }},
      {"a request behind two jobs",
       [&] {
         queueOf(2);
         platform::MutexLock lock(&Service().lock);
         Service().printer = PrinterState::kPrinting;
       },
       [] { QueueOrBecomeWorker("userA", kLongName, 2); }},
      {"a job finished before two more",
       [&] {
         queueOf(3);
         platform::MutexLock lock(&Service().lock);
         Service().printer = PrinterState::kPrinting;
         Service().jobFile = kLongName;
       },
       [] {
         NextJob next;
         FinishJob(next);
       }},
      {"the last job finished",
       [&] {
         queueOf(1);
         platform::MutexLock lock(&Service().lock);
         Service().printer = PrinterState::kPrinting;
       },
       [] {
         NextJob next;
         FinishJob(next);
       }},
      {"a job admitted", [&] { queueOf(1); }, [] { AdmitJob(kLongName, 3); }},
      {"the current request set", [&] { queueOf(0); },
       [] { SetCurrentRequest("userA", kLongName); }},
  };
  int allocations = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    allocations += EachAllocationFailing(c.prepare, c.operation);
  }
  EXPECT_GT(allocations, 6) << "the operations' allocations were made to fail";
}

// The worker, out of memory at each allocation of a job in turn: the
// printer ends idle with its queue done, the job printed whole or not at
// all (no cut file, its supply given back), and what failed is said.
TEST_F(OutOfMemoryTest, AWorkerOutOfMemoryNeverLeavesThePrinterBusyOrAFileCut) {
  const std::string content = NumberedLines(12);
  WriteFile("in.txt", content);
  int whole = 0;
  int none = 0;
  for (int ordinal = 1;; ++ordinal) {
    SCOPED_TRACE("allocation " + std::to_string(ordinal));
    Reset();
    env->Reset();
    for (const std::string& output : OutputFiles()) std::filesystem::remove(folder / output);
    {
      platform::MutexLock lock(&Service().lock);
      EnqueueJob(Service().queue, "userA", "in.txt");
      EnqueueJob(Service().queue, "userB", "in.txt");
    }
    platform::StartErrorCapture();
    platform::StartOutputCapture();
    FailAllocationForTesting(ordinal);
    PrintQueuedJobsForTesting();
    const bool failed = AllocationFailedForTesting();
    FailAllocationForTesting(0);
    const std::string said = platform::StopErrorCapture();
    const Seen seen = SeeState();
    EXPECT_EQ(seen.printer, PrinterState::kIdle);
    EXPECT_EQ(seen.queued, 0);
    EXPECT_EQ(seen.stop, 0);
    std::int64_t pages = 0;
    for (const std::string& output : OutputFiles()) {
      const PrintedPages printed = ReadPrint(ReadFile(output));
      EXPECT_EQ(printed.lines, content) << output << ": printed whole or not at all: " << said;
      pages += printed.stamps;
    }
    EXPECT_EQ(seen.paper, 100 - static_cast<double>(pages)) << "the supply of what was printed";
    if (!failed) {
      EXPECT_EQ(pages, 4) << "both jobs printed";
      break;
    }
    EXPECT_NE(said.find("Cannot allocate memory"), std::string::npos) << said;
    // Each job that printed nothing is said: on the console as the job's
    // failure, or on standard error among those the worker dropped.
    const std::string console = Console();
    int told = 0;
    for (const char* message :
         {"입력 파일을 읽을 수 없습니다.\n", "출력 파일을 만들 수 없습니다.\n",
          "출력 파일에 쓸 수 없습니다.\n"}) {
      for (std::size_t at = console.find(message); at != std::string::npos;
           at = console.find(message, at + 1)) {
        ++told;
      }
    }
    const std::size_t dropped = said.find("작업 ");
    if (dropped != std::string::npos) told += std::atoi(said.c_str() + dropped + 7);
    EXPECT_GE(told, 2 - static_cast<int>(pages / 2)) << console << said;
    (pages == 4 ? whole : none) += 1;
  }
  EXPECT_GT(none, 0) << "some failure cost a job";
}

}  // namespace

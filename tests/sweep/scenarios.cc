// The sweep's scenarios: the whole run's suites, a burst of requests from
// many threads with stops and refills among them, the races of a stop with
// the worker's pauses and with new requests, and one written to break an
// invariant, which the sweep must find.
#include <string>
#include <vector>

#include "platform/standard_output.h"
#include "platform/thread.h"
#include "runner/run_tests.h"
#include "service/events.h"
#include "service/job_queue.h"
#include "service/print_request.h"
#include "service/print_worker.h"
#include "tests/support/print_form.h"
#include "tests/support/whole_run_check.h"
#include "tests/sweep/sweep.h"

namespace {

std::string JobText(int lines) { return NumberedLines(lines, "line ", " of the job"); }

// Counts the lines of each output file, in order of names: which jobs a
// stop cut where.
std::string LinesPerOutput(const std::string& folder) {
  std::string outcome;
  for (const std::string& name : OutputFilesIn(folder)) {
    outcome += std::to_string(SplitLines(ReadText(folder + "/" + name)).size()) + " ";
  }
  return outcome;
}

void WholeRun(ScenarioRun& run) {
  const std::string abc = WriteWholeRunInputs(run.folder());
  run.WriteInput("abc.txt", abc);
  run.WriteInput("nts.txt", "nts\n");
  run.WriteInput("asdf.txt", "asdf\n");
  run.Accepted(3);  // userA's abc.txt in the control, stop and print suites
  RunTests();
  DrainPrintThreads();
  for (const std::string& problem : WholeRunTranscriptProblems(platform::CapturedOutput())) {
    run.Violation(problem);
  }
  for (const std::string& problem : WholeRunOutputProblems(run.folder(), abc, true)) {
    run.Violation(problem);
  }
  run.Outcome(LinesPerOutput(run.folder()));
}

// Runs `body(t)` on `threads` threads at once and waits for them.
template <typename Body>
void OnThreads(int threads, Body body) {
  std::vector<platform::JoinableThread> running;
  for (int t = 0; t < threads; ++t) running.emplace_back([body, t] { body(t); });
  for (platform::JoinableThread& thread : running) thread.Join();
}

void Burst(ScenarioRun& run) {
  constexpr int kThreads = 8;
  constexpr int kEach = 8;
  constexpr Supply kRefill{2, 100};
  run.WriteInput("job.txt", JobText(11));
  run.SetUsers({"userA", "userB", "userC"});
  run.StartLevels(Supply{12, 2000});
  int accepted = 0;
  int refills = 0;
  OnThreads(kThreads, [&](int t) {
    for (int i = 0; i < kEach; ++i) {
      if (t == 1 && i % 2 == 1) {
        Print("stop", "print");
      } else if (t % 4 == 2 && i % 4 == 1) {
        AddToPrinterSupply(kRefill.paper, kRefill.ink);
        ++refills;
      } else {
        Print(t % 2 == 0 ? "userA" : "userC", "job.txt");
        ++accepted;
      }
    }
  });
  run.Accepted(accepted);
  run.Added(Supply{refills * kRefill.paper, refills * kRefill.ink});
  run.Outcome(LinesPerOutput(run.folder()));
}

// A stop lands as the worker ends a pause, as a page starts, or as a new
// request queues behind a worker that is ending; the runner also raises the
// stop while nothing prints, as its suites do.
void StopAndPrint(ScenarioRun& run) {
  run.WriteInput("long.txt", JobText(25));
  run.WriteInput("short.txt", JobText(3));
  run.SetUsers({"userA", "userB"});
  for (int round = 0; round < 3; ++round) {
    OnThreads(3, [round](int t) {
      if (t == 0) Print("userA", "long.txt");
      if (t == 1) {
        platform::SleepThread(1000 * (round + 1));
        Print("stop", "print");
      }
      if (t == 2) {
        platform::SleepThread(2000);
        Print("userB", "short.txt");
      }
    });
    run.Accepted(2);
    if (round == 1) SetStopSignal(1);
  }
  run.Outcome(LinesPerOutput(run.folder()));
}

// Requests that arrive as a worker finishes its last job: each is printed,
// by that worker or by a new one, and none is told a place in a queue that
// has no job ahead of it.
void WorkerEnd(ScenarioRun& run) {
  run.WriteInput("page.txt", JobText(4));
  run.SetUsers({"userA", "userB", "userC"});
  for (int round = 0; round < 3; ++round) {
    OnThreads(3, [](int t) {
      const char* users[] = {"userA", "userB", "userC"};
      Print(users[t], "page.txt");
    });
    run.Accepted(3);
  }
  if (platform::CapturedOutput().find("대기 0번입니다") != std::string::npos) {
    run.Violation("a request was told it waits as number 0");
  }
  run.Outcome(LinesPerOutput(run.folder()));
}

// The worker's role taken in two steps, each under the lock: whether a
// worker runs is decided in one block and acted on in the next, so two
// threads that both decide before either acts both print.
void RacyPrintThread(const std::string& user, const std::string& file) {
  bool idle = false;
  {
    platform::MutexLock lock(&Service().lock);
    idle = Service().printer == PrinterState::kIdle;
  }
  if (!idle) {
    PrintThread(user, file);
    return;
  }
  {
    platform::MutexLock lock(&Service().lock);
    Service().printer = PrinterState::kWorking;
    EnqueueJob(Service().queue, user, file);
    if (ServiceWatcher* watcher = Watcher()) {
      watcher->WorkerStarted();
      watcher->JobQueued(user, file, Service().queue.queueCount);
    }
  }
  PrintJobs();
}

void CheckThenAct(ScenarioRun& run) {
  run.WriteInput("job.txt", JobText(12));  // two pages: a worker pauses between them
  run.SetUsers({"userA", "userB"});
  OnThreads(2, [](int t) { RacyPrintThread(t == 0 ? "userA" : "userB", "job.txt"); });
  run.Accepted(2);
  run.Outcome(LinesPerOutput(run.folder()));
}

// Prints how often it ran in this process: what the determinism check must
// catch, a run that a seed does not decide alone.
void Unrepeatable(ScenarioRun& run) {
  static int runs = 0;
  platform::PlainOutput("run %d\n", ++runs);
  run.Outcome("printed its count");
}

}  // namespace

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"whole-run", "the runner's suites, as printsim runs them", true, WholeRun},
      {"burst", "8 threads of requests, stops and refills at once", true, Burst},
      {"stop-print", "stops against pauses, page starts and new requests", true, StopAndPrint},
      {"worker-end", "requests as the worker finishes its last job", true, WorkerEnd},
      {"check-then-act", "a worker taken in two lock blocks (must fail)", false, CheckThenAct},
      {"unrepeatable", "prints how often it ran (must fail --twice)", false, Unrepeatable},
  };
  return scenarios;
}

// The sweep's scenarios: the whole run's suites, a burst of requests from
// many threads with stops and refills among them, the races of a stop with
// the worker's pauses and with new requests, and one written to break an
// invariant, which the sweep must find.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/standard_output.h"
#include "platform/thread.h"
#include "runner/run_tests.h"
#include "service/events.h"
#include "service/job_queue.h"
#include "service/print_request.h"
#include "service/print_worker.h"
#include "sim/testing/fault_plan.h"
#include "tests/support/known_texts.h"
#include "tests/support/print_form.h"
#include "tests/support/whole_run_check.h"
#include "tests/sweep/scenario.h"
#include "tests/sweep/workload.h"
#include "text/line_rules.h"

namespace {

std::string JobText(int lines) { return NumberedLines(lines, "line ", " of the job"); }

// Counts the lines of each output file, in order of names: which jobs a
// stop cut where.
std::string LinesPerOutput(const std::string& folder) {
  std::string outcome;
  for (const std::string& name : OutputFilesIn(folder)) {
    outcome += std::to_string(LineCount(ReadText(folder + "/" + name))) + " ";
  }
  return outcome;
}

// The output files of `folder`, named and whole, one after another.
std::string OutputsOf(const std::string& folder) {
  std::string outputs;
  for (const std::string& name : OutputFilesIn(folder)) {
    outputs += name + '\0' + ReadText(folder + "/" + name) + '\0';
  }
  return outputs;
}

struct WholeRunEnd {
  std::string outcome;
  std::string outcomeClass;
};

void WholeRun(ScenarioRun& run) {
  const auto inputs = WholeRunInputs();
  for (const auto& input : inputs) run.WriteInput(input.first, input.second);
  const std::string& abc = inputs.front().second;
  run.Accepted(3);  // userA's abc.txt in the control, stop and print suites
  RunTests();
  DrainPrintThreads();
  const FinishedFiles finished;  // every print thread has ended
  const std::string outputs = OutputsOf(run.folder());
  static KnownTexts<WholeRunEnd> ends;
  const WholeRunEnd& end = ends.Of(outputs, [&] {
    return WholeRunEnd{LinesPerOutput(run.folder()), WholeRunClass(run.folder())};
  });
  run.Outcome(end.outcome);
  run.Class(end.outcomeClass);
  if (run.MetFaults()) return;
  using Problems = std::vector<std::string>;
  static KnownTexts<Problems> transcripts;
  const std::string transcript = platform::CapturedOutput();
  const Problems& said =
      transcripts.Of(transcript, [&] { return WholeRunTranscriptProblems(transcript); });
  static KnownTexts<Problems> prints;
  const Problems& printed =
      prints.Of(outputs, [&] { return WholeRunOutputProblems(run.folder(), abc, true); });
  for (const Problems* problems : {&said, &printed}) {
    for (const std::string& problem : *problems) run.Violation(problem);
  }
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

// A job larger than the worker's read buffer, read again as it prints, so
// that a read can fail after pages were printed; a small one queues behind.
void LargeInput(ScenarioRun& run) {
  std::string large;
  for (int i = 1; large.size() <= 70 * 1024; ++i) {
    std::string line = "line " + std::to_string(i) + " of the large job ";
    line.resize(kLineBytes - 1, 'x');  // the longest line the printer reads whole
    large += line + "\n";
  }
  run.WriteInput("large.txt", large);
  run.WriteInput("small.txt", JobText(3));
  run.SetUsers({"userA", "userB"});
  OnThreads(2, [](int t) {
    if (t == 1) platform::SleepThread(1500);
    Print(t == 0 ? "userA" : "userB", t == 0 ? "large.txt" : "small.txt");
  });
  run.Accepted(2);
  WaitForPrintThreads(60 * 1000);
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

// A job copied by a worker that never looks at what its calls returned:
// when a read or a write fails, the file it leaves is cut, perhaps in the
// middle of a line, and nothing says so. Without faults every check holds.
void CarelessCopy(ScenarioRun& run) {
  const std::string text = JobText(3);  // one page
  run.WriteInput("job.txt", text);
  run.Accepted(1);
  ServiceWatcher* watcher = Watcher();
  if (watcher != nullptr) watcher->JobQueued("userA", "job.txt", 1);
  JobReport job;
  job.file = "job.txt";
  job.pages = 1;
  job.ink = static_cast<std::int64_t>(InkOf(text));
  std::FILE* in = platform::OpenRegularFile("job.txt");
  std::tm now{};
  platform::ReadLocalTime(now);
  std::FILE* out = nullptr;
  platform::CreateNewFile(OutputFileName(now, 0).c_str(), out);
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
    job.end = JobEnd::kCannotCreate;
    if (watcher != nullptr) watcher->JobEnded(job);
    return;
  }
  char line[256];
  while (std::fgets(line, sizeof line, in) != nullptr) std::fputs(line, out);
  std::fputs((PageStamp(now) + "\n").c_str(), out);
  std::fclose(out);
  std::fclose(in);
  ChargeLine(static_cast<int>(job.ink));
  ChargeSheet();
  job.paperUsed = 1;
  job.inkUsed = static_cast<double>(job.ink);
  if (watcher != nullptr) watcher->JobEnded(job);
  run.Outcome("copied");
}

// Prints how often it ran in this process: what the determinism check must
// catch, a run that a seed does not decide alone.
void Unrepeatable(ScenarioRun& run) {
  static int runs = 0;
  platform::PlainOutput("run %d\n", ++runs);
  run.Outcome("printed its count");
}

// Crashes the process on its second run, as a null dereference or a broken
// assertion would: the sweep must name the seed that did it.
void CrashOnce(ScenarioRun& run) {
  static int runs = 0;
  if (++runs == 2) std::abort();
  run.Outcome("ran");
}

// Spins on its second run without a scheduling point, which no step limit
// sees: the sweep's wall-clock bound must name the seed that hung.
void SpinOnce(ScenarioRun& run) {
  static int runs = 0;
  if (++runs == 2) {
    for (volatile bool spinning = true; spinning;) {
    }
  }
  run.Outcome("ran");
}

// Recurses without end on its second run, as a runaway recursion would:
// its stack overflows into the guard page, and the sweep must still name
// the seed that did it.
int Deeper(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  // A bound no stack reaches: the overflow comes first.
  if (depth == std::numeric_limits<int>::max()) return frame[0];
  return Deeper(depth + 1) + frame[0];
}

void OverflowOnce(ScenarioRun& run) {
  static int runs = 0;
  if (++runs == 2) run.Outcome(std::to_string(Deeper(0)));
  run.Outcome("ran");
}

// A scenario that claims a full queue of a queue it never fills: the sweep
// must fail it for a state that no seed reached.
void NeverFull(ScenarioRun& run) {
  run.WriteInput("page.txt", JobText(3));
  run.SetUsers({"userA"});
  Print("userA", "page.txt");
  run.Accepted(1);
  run.Outcome(LinesPerOutput(run.folder()));
}

// Opens its input and never closes it, as a job that returns early without
// its close would: the sweep must find the file left open.
void LeaveOpen(ScenarioRun& run) {
  run.WriteInput("page.txt", JobText(3));
  if (platform::OpenRegularFile("page.txt") == nullptr) run.Violation("page.txt did not open");
  run.Outcome("opened");
}

// What each scenario that a seed can fault claims of its fault sweeps: each
// kind of call it makes met failing (a stream's own calls where they can
// fail), and each way that ends a job or a request.
// `readsAgain`: an input longer than a read block, rewound and read again
// to be printed; a shorter one is printed from the bytes it was measured in.
std::vector<Claim> WithFaultClaims(std::vector<Claim> claims, bool readsAgain = false) {
  std::vector<const char*> states = {"fault: input open",          "fault: output create",
                                     "fault: thread start",        "fault: clock",
                                     "fault: standard output",     "job refused: no such file",
                                     "job failed: no output file", "request lost"};
  if (sim::StreamFaultsSupported()) {
    for (const char* state : {"fault: input read", "fault: output write", "fault: close",
                              "job failed: output not written"}) {
      states.push_back(state);
    }
    // A read that fails in the measure refuses the job as a file not there.
    if (readsAgain) {
      for (const char* state : {"fault: seek", "job failed: input not read"}) {
        states.push_back(state);
      }
    }
  }
  for (const char* state : states) claims.push_back({state, true});
  return claims;
}

}  // namespace

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"whole-run", "the runner's suites, as printsim runs them", true, WholeRun,
       WithFaultClaims({{"job printed"},
                        {"stop after a whole page"},
                        {"second worker"},
                        {"class A", false, "pct machine"},
                        {"class B", false, "machine"}})},
      {"burst", "8 threads of requests, stops and refills at once", true, Burst,
       WithFaultClaims({{"queue full"},
                        {"job waited behind another"},
                        {"stop after a whole page"},
                        {"stop before a first line"},
                        {"stop cut a page", false, "pct"},
                        {"job refused: short of paper or ink", false, "pct machine"},
                        {"supply rose while a job printed"}})},
      {"stop-print", "stops against pauses, page starts and new requests", true, StopAndPrint,
       WithFaultClaims({{"stop after a whole page"},
                        {"stop before a first line"},
                        {"stop cut a page", false, "walk pct"},
                        {"job waited behind another"},
                        {"second worker"}})},
      {"worker-end", "requests as the worker finishes its last job", true, WorkerEnd,
       WithFaultClaims({{"second worker"}, {"job waited behind another"}})},
      {"large-input", "a job larger than the read buffer, a small one behind it", true, LargeInput,
       WithFaultClaims({{"job printed"},
                        {"job waited behind another"},
                        {"input failed after a page printed", true, "bounded"}},
                       true)},
      {"workload",
       "commands drawn by the seed, every answer held to the model",
       true,
       RunWorkload,
       {{"explained by the model"},
        {"mix prints"},
        {"mix admin"},
        {"mix mixed"},
        {"mix short"},
        {"mix burst"},
        {"several runners"},
        {"job printed"},
        {"job stopped"},
        {"job refused: no such file"},
        {"job refused: short of paper or ink"},
        {"queue full"},
        {"stop before a first line"},
        {"stop cut a page", false, "walk"},
        {"supply rose while a job printed"}},
       false,
       true},
      {"check-then-act", "a worker taken in two lock blocks (must fail)", false, CheckThenAct},
      {"unrepeatable", "prints how often it ran (must fail --twice)", false, Unrepeatable},
      {"careless-copy", "a copy that ignores its failed calls (must fail --faults)", false,
       CarelessCopy},
      {"crash-once", "aborts on its second run (must be named as it crashes)", false, CrashOnce},
      {"spin-once", "spins on its second run (must be named as it hangs)", false, SpinOnce},
      {"overflow-once", "overflows its stack on its second run (must be named as it crashes)",
       false, OverflowOnce},
      {"leave-open", "opens its input and never closes it (must fail as a file left open)", false,
       LeaveOpen},
      {"never-full",
       "claims a full queue it never fills (must fail as never reached)",
       false,
       NeverFull,
       {{"queue full"}}},
  };
  return scenarios;
}

// Runs the printsim executable in a scratch folder with its own input files
// and checks its report against the suites' scripts. The stop suites race the
// print worker by design, so only what holds in every interleaving is checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "tests/program_run.h"
#include "tests/service_fixture.h"
#include "tests/support/json.h"
#include "tests/support/print_form.h"
#include "tests/support/whole_run_check.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder holding the run's input files.
class RunFolder {
 public:
  RunFolder() : path(scratch_.path()), abc(WriteWholeRunInputs(path.string())) {}

  // The output files, earliest first.
  std::vector<std::string> Outputs() const { return OutputFilesIn(path.string()); }
  // The bytes of the file `name` in the folder.
  std::string Read(const std::string& name) const { return ReadBytes((path / name).string()); }

 private:
  ScratchFolder scratch_;

 public:
  const fs::path path;
  const std::string abc;  // the content of abc.txt
};

// Runs printsim in `folder` with no input; `redirects` rearrange its
// standard streams.
ProgramRun RunProgram(const fs::path& folder, const std::string& redirects) {
  return RunProgramIn(folder, PRINTSIM_EXECUTABLE, "", "/dev/null", redirects);
}
// Runs printsim with `arguments` in `folder`, with no input.
ProgramRun RunWithArguments(const fs::path& folder, const std::string& arguments,
                            const std::string& redirects) {
  return RunProgramIn(folder, PRINTSIM_EXECUTABLE, arguments, "/dev/null", redirects);
}

TEST(WholeRunTest, ReportsEverySuiteAndPrintsThreeJobs) {
  const RunFolder run;
  const ProgramRun result = RunProgram(run.path, "");
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(WholeRunTranscriptProblems(result.output), std::vector<std::string>{}) << result.output;
  EXPECT_EQ(WholeRunOutputProblems(run.path.string(), run.abc, false), std::vector<std::string>{});
  for (const std::string& name : run.Outputs()) EXPECT_TRUE(IsOutputName(name)) << name;
}

// In virtual time every seed gives a run that real time could give, paced
// exactly; one seed gives the same bytes again, and seeds reach both
// outcomes of the stop suite's race (the worker catches the stop, or wakes
// after it was cleared), as machines do.
TEST(WholeRunTest, VirtualTimeGivesARealRunForEverySeedAndTheSameOneForOneSeed) {
  std::set<std::string> outcomes;
  // At least 12 seeds, and on until one draws a machine whose worker
  // catches the stop (a busy or overloaded one, a few seeds in a hundred).
  for (int seed = 1; seed <= 12 || (outcomes.size() < 2 && seed <= 300); ++seed) {
    std::string first;
    for (int repeat = 0; repeat < 2; ++repeat) {
      const RunFolder run;
      // The second run is also traced: watching a run changes nothing of it.
      const ProgramRun result =
          RunWithArguments(run.path,
                           "--virtual-time --seed " + std::to_string(seed) +
                               (repeat == 1 ? " --trace t.json --timeline t.svg" : ""),
                           "");
      ASSERT_EQ(result.status, 0) << seed;
      EXPECT_EQ(WholeRunTranscriptProblems(result.output), std::vector<std::string>{}) << seed;
      EXPECT_EQ(WholeRunOutputProblems(run.path.string(), run.abc, true),
                std::vector<std::string>{})
          << seed;
      const std::vector<std::string> outputs = run.Outputs();
      ASSERT_FALSE(outputs.empty());
      const long long origin = StampSeconds(outputs[0]);
      std::string bytes = RelativeTimes(result.output, origin);
      for (const std::string& name : outputs) {
        bytes += "== " + RelativeTimes(name, origin) + "\n" + RelativeTimes(run.Read(name), origin);
      }
      if (repeat == 0) {
        first = bytes;
        outcomes.insert(bytes);
      } else {
        EXPECT_EQ(bytes, first) << "seed " << seed << " twice";
      }
    }
  }
  EXPECT_GE(outcomes.size(), 2u) << "seeds that reach different outcomes";
}

// Without standard output the transcript would be lost: the run says so and
// fails before it prints anything.
TEST(WholeRunTest, WithStandardOutputClosedTheRunSaysSoAndFails) {
  const RunFolder run;
  const ProgramRun result = RunProgram(run.path, "2>&1 >&-");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "printsim: 표준 출력이 열려 있지 않습니다\n");
  EXPECT_TRUE(run.Outputs().empty());
}

// No output file can be created (no descriptor is left for one): each job
// says so on the transcript, standard error names the file and the reason,
// and the run fails. In virtual time: the pacing plays no part in it.
TEST(WholeRunTest, AnOutputFileThatCannotBeCreatedIsReportedWithItsReason) {
  if (!kDescriptorLimitsHold) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  const RunFolder run;
  const ProgramRun result =
      RunProgramIn(run.path, "prlimit", "--nofile=4:4 '" PRINTSIM_EXECUTABLE "' --virtual-time",
                   "/dev/null", std::string("2>&1 >/dev/null ") + kCloseInherited);
  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> lines = SplitLines(result.output);
  ASSERT_EQ(lines.size(), 3u) << result.output;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, std::regex("printsim: [0-9]{14}(-[0-9]+)?\\.txt: "
                                                  "Too many open files")))
        << line;
  }
  EXPECT_TRUE(run.Outputs().empty());
}

TEST(WholeRunTest, AnUnwritableStandardOutputIsReportedOnceAndFailsTheRun) {
  const RunFolder run;
  const ProgramRun result = RunWithArguments(run.path, "--virtual-time", "2>&1 >/dev/full");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "printsim: 표준 출력에 쓸 수 없습니다: No space left on device\n");
  EXPECT_EQ(run.Outputs().size(), 3u);
}

// Interrupted while it prints, a run keeps every page stamped so far, a
// pipe has seen the transcript up to then, and its trace is written whole.
TEST(WholeRunTest, AnInterruptedRunKeepsItsPagesItsTranscriptAndItsTrace) {
  const RunFolder run;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (chdir(run.path.c_str()) == 0) {
      execl(PRINTSIM_EXECUTABLE, PRINTSIM_EXECUTABLE, "--trace", "trace.json", nullptr);
    }
    _exit(127);
  }
  close(out[1]);

  // Waits, in real time since a process is being watched, until `done`.
  auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) platform::SleepThread(10);  // a real process
    return done();
  };
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string console;
  const bool echoed = waitFor([&] {
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) console.append(buffer, got);
    return console.find("userA abc.txt\n") != std::string::npos;
  });
  const bool stamped = waitFor([&] {
    const std::vector<std::string> outputs = run.Outputs();
    return !outputs.empty() && run.Read(outputs[0]).find("\n20") != std::string::npos;
  });
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  EXPECT_TRUE(echoed) << "the queue echo did not reach the pipe: " << console;
  ASSERT_TRUE(stamped);
  EXPECT_TRUE(WIFSIGNALED(status));

  const std::string printed = run.Read(run.Outputs()[0]);
  EXPECT_TRUE(IsPrefixAtLineBoundary(printed, FullPrint(run.abc))) << printed;
  ASSERT_GE(SplitLines(printed).size(), 11u);
  EXPECT_TRUE(IsPageStamp(SplitLines(printed).back())) << printed;

  // The trace holds the run up to the signal, every span closed: complete
  // events, each with its length.
  JsonValue trace;
  std::string error;
  ASSERT_TRUE(ParseJson(run.Read("trace.json"), trace, error)) << error;
  for (const auto& entry : fs::directory_iterator(run.path)) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
  int pages = 0;
  for (const JsonValue& event : trace["traceEvents"].items) {
    const std::string phase = event["ph"].text;
    EXPECT_TRUE(phase != "B" && phase != "E") << "an unbalanced span";
    if (phase == "X") {
      EXPECT_GE(event["dur"].number, 1);
    }
    if (phase == "X" && event["name"].text == "page") ++pages;
  }
  EXPECT_GE(pages, 1) << "the page stamped before the signal";
  EXPECT_EQ(trace["otherData"]["clock"].text, "real");
}

}  // namespace

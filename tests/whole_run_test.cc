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
#include <regex>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "tests/program_run.h"
#include "tests/service_fixture.h"
#include "tests/support/print_form.h"

namespace fs = std::filesystem;

namespace {

std::string Id(const char* suite, int number) {
  char id[32];
  std::snprintf(id, sizeof id, "QUARV_ZUV_%s_%03d", suite, number);
  return id;
}

// The lines the runner itself prints, in order.
std::vector<std::string> ExpectedSuiteLines() {
  const std::string executed = "Print(UserName, FileName) 실행      STOP_SIGNAL = 0";
  const std::string notExecuted = "Print(UserName, FileName) 실행되지 않음    STOP_SIGNAL = 1";
  std::vector<std::string> lines = {"=====PRINT_CONTROL_UNIT_TEST====="};
  for (int i = 0; i < 8; ++i) lines.push_back(Id("2.2", i));
  for (const char* suite : {"2.7", "2.8"}) {
    lines.push_back(suite == std::string("2.7") ? "=====STOP_UNIT_TEST====="
                                                : "=====PRINT_UNIT_TEST=====");
    for (int i = 0; i < 7; ++i) {
      lines.push_back(Id(suite, i) + " ");
      lines.push_back(i == 0 ? executed : notExecuted);
    }
  }
  const struct {
    const char* suite;
    const char* verdicts;
  } reports[] = {{"2.1", "TTTTTTTF"},
                 {"2.3", "TTTTT"},
                 {"2.4", "FTTFFFT"},
                 {"2.5", "TFTTTT"},
                 {"2.6", "TTFFTFFFF"}};
  for (const auto& report : reports) {
    for (int i = 0; report.verdicts[i] != '\0'; ++i) {
      std::string line = Id(report.suite, i) + " : " + report.verdicts[i];
      if (report.verdicts[i] == 'T' && std::string(report.suite) == "2.6") line = "0" + line;
      lines.push_back(line);
    }
  }
  return lines;
}

bool IsSuiteLine(const std::string& line) {
  return line.rfind("=====", 0) == 0 || line.find("QUARV_ZUV_") != std::string::npos ||
         line.rfind("Print(UserName", 0) == 0;
}

// What the print threads may say between the runner's lines.
bool IsPrintPathMessage(const std::string& line) {
  for (const char* message :
       {"", "없는 사용자입니다.", "userA", "abc.txt", "userA abc.txt", "1", "2", "3", "4", "5",
        "대기 1번입니다", "대기 2번입니다", "대기 3번입니다", "대기 4번입니다"}) {
    if (line == message) return true;
  }
  return false;
}

// A scratch folder holding the run's input files.
class RunFolder {
 public:
  RunFolder() {
    path = MakeScratchFolder();
    for (int i = 1; i <= 23; ++i) abc += "line " + std::to_string(i) + "\n";
    abc.insert(0, std::string(40, '#') + "\n한국어 줄\n\n");
    std::ofstream(path / "abc.txt", std::ios::binary) << abc;
    std::ofstream(path / "nts.txt", std::ios::binary) << "nts\n";
    std::ofstream(path / "asdf.txt", std::ios::binary) << "asdf\n";
  }
  ~RunFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // The output files, earliest first.
  std::vector<std::string> Outputs() const { return OutputFilesIn(path.string()); }
  // The bytes of the file `name` in the folder.
  std::string Read(const std::string& name) const { return ReadBytes((path / name).string()); }

  fs::path path;
  std::string abc;  // the content of abc.txt
};

// Runs printsim in `folder` with no input; `redirects` rearrange its
// standard streams.
ProgramRun RunProgram(const fs::path& folder, const std::string& redirects) {
  return RunProgramIn(folder, PRINTSIM_EXECUTABLE, "", "/dev/null", redirects);
}

TEST(WholeRunTest, ReportsEverySuiteAndPrintsThreeJobs) {
  const RunFolder run;
  const std::string abc = run.abc;
  const ProgramRun result = RunProgram(run.path, "");
  ASSERT_EQ(result.status, 0);
  const std::string& output = result.output;

  // The runner's own lines, in order; print-path messages only between them.
  const std::vector<std::string> lines = SplitLines(output);
  std::vector<std::string> suiteLines;
  for (const std::string& line : lines) {
    if (IsSuiteLine(line)) {
      suiteLines.push_back(line);
    } else {
      EXPECT_TRUE(IsPrintPathMessage(line)) << "unexpected line: " << line;
    }
  }
  EXPECT_EQ(suiteLines, ExpectedSuiteLines());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "=====PRINT_CONTROL_UNIT_TEST=====");
  EXPECT_EQ(lines[1], "QUARV_ZUV_2.2_000");
  EXPECT_EQ(lines.back(), "QUARV_ZUV_2.6_008 : F");
  for (int i = 1; i < 8; ++i) {
    const auto at = std::find(lines.begin(), lines.end(), Id("2.2", i));
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), "없는 사용자입니다.") << Id("2.2", i);
  }

  // The jobs of 2.2_000, 2.7_000 and 2.8_000; the first prints whole.
  const std::string fullPrint = FullPrint(abc);
  const std::vector<std::string> outputs = run.Outputs();
  ASSERT_EQ(outputs.size(), 3u);
  for (const std::string& name : outputs) {
    EXPECT_TRUE(IsOutputName(name)) << name;
    EXPECT_TRUE(IsPrefixAtLineBoundary(run.Read(name), fullPrint)) << name;
  }
  EXPECT_EQ(SplitLines(run.Read(outputs[0])).size(), SplitLines(fullPrint).size());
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
// and the run fails.
TEST(WholeRunTest, AnOutputFileThatCannotBeCreatedIsReportedWithItsReason) {
  if (!kDescriptorLimitsHold) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  const RunFolder run;
  const ProgramRun result =
      RunProgramIn(run.path, "prlimit", "--nofile=4:4 '" PRINTSIM_EXECUTABLE "'", "/dev/null",
                   std::string("2>&1 >/dev/null ") + kCloseInherited);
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
  const ProgramRun result = RunProgram(run.path, "2>&1 >/dev/full");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "printsim: 표준 출력에 쓸 수 없습니다: No space left on device\n");
  EXPECT_EQ(run.Outputs().size(), 3u);
}

// Interrupted while it prints, a run keeps every page stamped so far, and a
// pipe has seen the transcript up to then.
TEST(WholeRunTest, AnInterruptedRunKeepsItsPagesAndItsTranscript) {
  const RunFolder run;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (chdir(run.path.c_str()) == 0) execl(PRINTSIM_EXECUTABLE, PRINTSIM_EXECUTABLE, nullptr);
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
}

}  // namespace

// Drives printsim-console through a pipe, and once on a pseudo-terminal, in
// a scratch folder with small input files, and checks its transcript and
// the files it prints. Also the command-line options of both programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "tests/program_run.h"
#include "tests/service_fixture.h"
#include "tests/support/print_form.h"

namespace fs = std::filesystem;

namespace {

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

class ConsoleProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder();
    std::ofstream(folder_ / "two.txt") << Lines(12);      // two pages
    std::ofstream(folder_ / "long.txt") << Lines(50);     // five pages, about 4 s
    std::ofstream(folder_ / "longer.txt") << Lines(100);  // ten pages, about 9 s
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs `program` in the folder with `input` on its standard input.
  ProgramRun Run(const std::string& input, const char* program = PRINTSIM_CONSOLE_EXECUTABLE,
                 const std::string& arguments = "") {
    std::ofstream(folder_ / "commands.in", std::ios::binary) << input;
    return RunProgramIn(folder_, program, arguments, "commands.in");
  }

  // The output files, oldest first.
  std::vector<std::string> Outputs() const { return OutputFilesIn(folder_.string()); }
  void RemoveOutputs() const {
    for (const std::string& name : Outputs()) fs::remove(folder_ / name);
  }

  std::string Printed(const std::string& name) const {
    return ReadBytes((folder_ / name).string());
  }

  // The pages of the one output file the session printed; a session that
  // printed none or several fails the test.
  PrintedPages OnlyPrint() const {
    const std::vector<std::string> outputs = Outputs();
    EXPECT_EQ(outputs.size(), 1u);
    return outputs.size() == 1 ? ReadPrint(Printed(outputs[0])) : PrintedPages{};
  }

  fs::path folder_;
};

TEST_F(ConsoleProgramTest, RegistersDeletesAndListsUsersUntilFive) {
  const ProgramRun result =
      Run("Admin Reg userD\nAdmin Del userB\nAdmin Show UserList\n\nAdmin Reg userA\n5\n"
          "Admin Show UserList\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            "유저 userD를 등록했습니다\n"
            "유저 userB 를 지웠습니다\n"
            "-UserList-\nuserA\nuserC\nuserD\n"
            "이미 등록된 id 입니다\n");
}

TEST_F(ConsoleProgramTest, RefusesWhatItCannotDo) {
  const ProgramRun result =
      Run("Admin A4 10\nprint userZ two.txt\nprint userA\nprint userA two.txt extra\n" +
          std::string(300, 'x') + "\nAdmin Del userA\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            "*******충전 가능양을 초과했습니다*******\n"
            "종이 충전 가능 양 : 0.000000\n"
            "잉크 충전 가능 양 : -297000.000000\n"
            "****************************************\n"
            "없는 사용자입니다.\n"
            "사용법: print 사용자 파일\n"
            "userA\ntwo.txt extra\n1\nuserA two.txt extra\n"
            "없는 파일입니다.\n\n"
            "입력이 너무 깁니다: 한 줄은 255바이트까지입니다\n"
            "유저 userA 를 지웠습니다\n");
  EXPECT_TRUE(Outputs().empty());
}

// Printing takes real time: each request pauses 2 s, each page 1 s.
// Each session runs once in real time, then under several seeds in virtual
// time: every seed must give a transcript and files that real time can give,
// and one seed the same bytes twice.
const char* const kVirtualSeeds[] = {"--virtual-time --seed 1", "--virtual-time --seed 2",
                                     "--virtual-time --seed 3", "--virtual-time --seed 4",
                                     "--virtual-time --seed 5", "--virtual-time --seed 6"};

TEST_F(ConsoleProgramTest, PrintsAFileAndShowsThePageItIsOn) {
  auto check = [this](const ProgramRun& result, const std::string& mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(result.status, 0);
    // The status comes 2 s in, about when page 3 prints: the page it is on
    // and the levels agree, whichever side of that moment it falls, even
    // part-way through the page's lines (7 ink each).
    const std::vector<std::string> lines = SplitLines(result.output);
    ASSERT_EQ(lines.size(), 9u) << result.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"userA", "long.txt", "1", "userA long.txt", "출력중"}));
    EXPECT_EQ(lines[6], "대기열: 1건");
    EXPECT_EQ(lines[7], "  1. userA long.txt");
    int page = 0;
    double paper = 0;
    double ink = 0;
    ASSERT_EQ(std::sscanf(lines[8].c_str(), "인쇄 중: long.txt (5쪽 중 %d쪽)", &page), 1)
        << lines[8];
    ASSERT_EQ(std::sscanf(lines[5].c_str(), "종이: %lf장, 잉크: %lf", &paper, &ink), 2) << lines[5];
    EXPECT_TRUE(page >= 2 && page <= 4) << lines[8];
    EXPECT_EQ(paper, 100 - (page - 1)) << lines[5];
    const double pageInk = 70;                                       // ten lines of "line N\n"
    EXPECT_LE(ink, 300000 - 61 - (page - 2) * pageInk) << lines[5];  // pages before it printed
    EXPECT_GE(ink, 300000 - 61 - (page - 1) * pageInk) << lines[5];  // and at most this one
    // The end of input waited for the job: its file is whole and closed.
    const PrintedPages pages = OnlyPrint();
    EXPECT_EQ(pages.lines, Lines(50));
    EXPECT_EQ(pages.stamps, 5);
  };
  const std::string script = "print userA long.txt\nstatus\n";
  check(Run(script), "real time");
  for (const char* mode : kVirtualSeeds) {
    RemoveOutputs();
    const ProgramRun first = Run(script, PRINTSIM_CONSOLE_EXECUTABLE, mode);
    check(first, mode);
    RemoveOutputs();
    EXPECT_EQ(Run(script, PRINTSIM_CONSOLE_EXECUTABLE, mode).output, first.output) << mode;
  }
}

TEST_F(ConsoleProgramTest, AStopEndsTheJobAndEmptiesTheQueue) {
  auto check = [this](const ProgramRun& result, const std::string& mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(result.status, 0);
    // The stop comes 4 s in, halfway through the first job.
    const std::string tail = "대기열: 비어 있음\n취소\n";
    ASSERT_GE(result.output.size(), tail.size());
    EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
    EXPECT_NE(result.output.find("대기 1번입니다\nuserB\ntwo.txt\n2\n"), std::string::npos);
    EXPECT_EQ(result.output.find("중지!"), std::string::npos) << "the flag is cleared after";

    const std::vector<std::string> outputs = Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    const PrintedPages stopped = ReadPrint(Printed(outputs[0]));
    EXPECT_LT(stopped.stamps, 10);
    EXPECT_EQ(Lines(100).compare(0, stopped.lines.size(), stopped.lines), 0);
    EXPECT_EQ(Printed(outputs[1]), "") << "the queued job is admitted but prints nothing";
  };
  const std::string script = "print userA longer.txt\nprint userB two.txt\nstop\nstatus\ncancel\n";
  check(Run(script), "real time");
  for (const char* mode : kVirtualSeeds) {
    RemoveOutputs();
    check(Run(script, PRINTSIM_CONSOLE_EXECUTABLE, mode), mode);
  }
}

TEST_F(ConsoleProgramTest, BothProgramsTakeHelpAndVersionOnly) {
  const struct {
    const char* program;
    const char* usage;    // the first line of its help
    const char* version;  // what --version prints
    const char* wrong;    // what comes before the usage on a wrong argument
  } programs[] = {
      {PRINTSIM_CONSOLE_EXECUTABLE,
       "사용법: printsim-console [--paper 장수] [--ink 양] [--virtual-time [--seed N]]",
       "printsim-console " PRINTSIM_VERSION "\n",
       "printsim-console: 알 수 없는 인수입니다: --bogus\n"},
      {PRINTSIM_EXECUTABLE,
       "사용법: printsim [--virtual-time [--seed N]] [--trace 파일] [--timeline 파일.svg]",
       "printsim " PRINTSIM_VERSION "\n", "printsim: 알 수 없는 인수입니다: --bogus\n"},
  };
  for (const auto& test : programs) {
    const ProgramRun help = Run("", test.program, "--help");
    EXPECT_EQ(help.status, 0) << test.program;
    ASSERT_FALSE(SplitLines(help.output).empty()) << test.program;
    EXPECT_EQ(SplitLines(help.output)[0], test.usage);
    EXPECT_EQ(Run("", test.program, "-h").output, help.output) << test.program;
    const ProgramRun version = Run("", test.program, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, test.version);
    const ProgramRun wrong = Run("", test.program, "--bogus 2>&1 >/dev/null");
    EXPECT_EQ(wrong.status, 2) << test.program;
    EXPECT_EQ(wrong.output, test.wrong + help.output) << "the usage, on standard error";
  }
  const ProgramRun badLevel = Run("", PRINTSIM_CONSOLE_EXECUTABLE, "--ink -5 2>&1 >/dev/null");
  EXPECT_EQ(badLevel.status, 2);
  EXPECT_EQ(badLevel.output, "printsim-console: --ink 에는 0 이상의 수를 주세요: -5\n");
  const ProgramRun badSeed =
      Run("", PRINTSIM_CONSOLE_EXECUTABLE, "--virtual-time --seed -1 2>&1 >/dev/null");
  EXPECT_EQ(badSeed.status, 2);
  EXPECT_EQ(badSeed.output, "printsim-console: --seed 에는 0 이상의 정수를 주세요: -1\n");
  // A seed chooses among the threads of a simulation: alone it is refused.
  for (const char* program : {PRINTSIM_EXECUTABLE, PRINTSIM_CONSOLE_EXECUTABLE}) {
    EXPECT_EQ(Run("", program, "--seed 5 </dev/null >/dev/null 2>&1").status, 2) << program;
    EXPECT_EQ(Run("", program, "--virtual-time --seed x </dev/null >/dev/null 2>&1").status, 2)
        << program;
  }
  EXPECT_TRUE(Outputs().empty()) << "no run started";
}

// A trace or a picture that cannot be written is said with its reason and
// fails the run; the other one is still written, and never a part file.
TEST_F(ConsoleProgramTest, ATraceThatCannotBeWrittenIsSaidAndFailsTheRun) {
  const ProgramRun result =
      Run("print userA two.txt\n", PRINTSIM_CONSOLE_EXECUTABLE,
          "--virtual-time --trace missing/t.json --timeline t.svg 2>&1 >/dev/null");
  EXPECT_EQ(result.status, 1);
  // (The two pages print within the request's own 2 s: nothing is left to
  // wait for at the end.)
  EXPECT_EQ(result.output, "printsim-console: missing/t.json: No such file or directory\n");
  EXPECT_EQ(ReadBytes((folder_ / "t.svg").string()).rfind("<?xml", 0), 0u);
  EXPECT_FALSE(fs::exists(folder_ / "t.svg.part"));
  EXPECT_EQ(OnlyPrint().stamps, 2) << "the job itself printed";
}

// The console's help lists every command with the limits of what it takes.
TEST_F(ConsoleProgramTest, TheHelpGivesTheLimitsOfLinesIdsAndAmounts) {
  const std::string help = Run("", PRINTSIM_CONSOLE_EXECUTABLE, "--help").output;
  for (const char* part : {"255바이트", "9바이트", "4자리", "19바이트", "print 사용자 파일",
                           "cancel", "status", "Admin Show UserList", "--paper", "--ink",
                           "--virtual-time", "--seed", "가상 시계는 멈춰"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

// What a script feeds the console: a byte order mark, a file name with
// spaces, an empty id, answers that end without a line end.
TEST_F(ConsoleProgramTest, TakesScriptsAsAnEditorSavesThemAndKeepsLinesApart) {
  std::ofstream(folder_ / "my notes.txt") << "hello\n";
  const ProgramRun result = Run(
      "\xEF\xBB\xBF"
      "Admin Reg userD\nAdmin Reg   \ncancel\nprint userD   my notes.txt  \nAdmin Show UserList\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            "유저 userD를 등록했습니다\n"
            "아이디가 비어 있습니다: Admin Reg 아이디\n"
            "취소\n"
            "userD\nmy notes.txt\n1\nuserD my notes.txt\n"
            "-UserList-\nuserA\nuserB\nuserC\nuserD\n");
  EXPECT_EQ(OnlyPrint().lines, "hello\n");
}

// Started below the recharge ceilings, the console's printer takes a refill.
TEST_F(ConsoleProgramTest, StartLevelsBelowTheCeilingsLetRechargesThrough) {
  const ProgramRun result =
      Run("Admin A4 10\nstatus\n", PRINTSIM_CONSOLE_EXECUTABLE, "--paper 50 --ink 0");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("현재 종이 양 : 60.000000\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("종이: 60.000000장, 잉크: 0.000000\n"), std::string::npos);
}

// The end of input comes long before the job's end: the console says once
// that it waits, then prints the whole job.
TEST_F(ConsoleProgramTest, AtTheEndOfInputItWaitsForEveryAcceptedJob) {
  const ProgramRun result =
      Run("print userA longer.txt\n", PRINTSIM_CONSOLE_EXECUTABLE, "2>&1 >/dev/null");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            "printsim-console: 받아들인 인쇄가 끝나기를 기다립니다 (Ctrl-C 로 멈춤)\n");
  const PrintedPages pages = OnlyPrint();
  EXPECT_EQ(pages.lines, Lines(100));
  EXPECT_EQ(pages.stamps, 10);
}

// Ctrl-C while the console waits for its jobs ends the program as it always
// did: the job stops where it was, every stamped page kept.
TEST_F(ConsoleProgramTest, AnInterruptDuringTheWaitKeepsTheWholePages) {
  std::ofstream(folder_ / "commands.in") << "print userA longer.txt\n";
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int input = open((folder_ / "commands.in").c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    dup2(input, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    close(errors[0]);
    if (chdir(folder_.c_str()) == 0) {
      execl(PRINTSIM_CONSOLE_EXECUTABLE, PRINTSIM_CONSOLE_EXECUTABLE, nullptr);
    }
    _exit(127);
  }
  close(errors[1]);
  // The wait is announced once the input has ended, 2 s in; a page later
  // the job is well under way.
  std::string said;
  char buffer[256];
  while (said.find('\n') == std::string::npos) {
    const ssize_t got = read(errors[0], buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  platform::SleepThread(1500);  // real time: the console is a process of its own
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  close(errors[0]);
  EXPECT_EQ(said, "printsim-console: 받아들인 인쇄가 끝나기를 기다립니다 (Ctrl-C 로 멈춤)\n");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);

  const PrintedPages pages = OnlyPrint();
  EXPECT_GE(pages.stamps, 2);
  EXPECT_LT(pages.stamps, 10);
  EXPECT_EQ(pages.lines, Lines(pages.stamps * 10)) << "whole pages, each with its stamp";
  EXPECT_TRUE(pages.endsWithStamp);
}

// Failures that only standard error can tell, each with its exit status.
TEST_F(ConsoleProgramTest, SaysOnStandardErrorWhatFailedAndWhy) {
  const ProgramRun closed = Run("status\n", PRINTSIM_CONSOLE_EXECUTABLE, "2>&1 >&-");
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.output, "printsim-console: 표준 출력이 열려 있지 않습니다\n");

  const ProgramRun full = Run("status\n", PRINTSIM_CONSOLE_EXECUTABLE, "2>&1 >/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.output, "printsim-console: 표준 출력에 쓸 수 없습니다: No space left on device\n");

  // No descriptor is left for an output file once the input is open.
  if (!kDescriptorLimitsHold) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  std::ofstream(folder_ / "commands.in") << "print userA two.txt\n";
  const ProgramRun noFile =
      RunProgramIn(folder_, "prlimit", "--nofile=4:4 '" PRINTSIM_CONSOLE_EXECUTABLE "'",
                   "commands.in", std::string("2>&1 >/dev/null ") + kCloseInherited);
  EXPECT_EQ(noFile.status, 1);
  EXPECT_TRUE(std::regex_match(
      noFile.output, std::regex("printsim-console: [0-9]{14}\\.txt: Too many open files\n")))
      << noFile.output;
  EXPECT_TRUE(Outputs().empty());
}

// On a terminal: a greeting that names help, and a prompt before each command.
TEST_F(ConsoleProgramTest, OnATerminalItGreetsAndPrompts) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slaveName = ptsname(master);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (chdir(folder_.c_str()) == 0) {
      execl(PRINTSIM_CONSOLE_EXECUTABLE, PRINTSIM_CONSOLE_EXECUTABLE, nullptr);
    }
    _exit(127);
  }
  std::string seen;
  auto readUntil = [&](const std::string& text) {
    char buffer[1024];
    for (int i = 0; i < 500 && seen.find(text) == std::string::npos; ++i) {
      pollfd poll_fd{master, POLLIN, 0};
      if (poll(&poll_fd, 1, 10) > 0) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<size_t>(got));
      }
    }
    return seen.find(text) != std::string::npos;
  };
  EXPECT_TRUE(readUntil("프린터> ")) << seen;
  EXPECT_NE(seen.find("printsim 프린터 콘솔입니다. 명령어는 help 로 볼 수 있습니다."),
            std::string::npos)
      << seen;
  const char commands[] = "Admin Show UserList\n5\n";
  ASSERT_EQ(write(master, commands, sizeof commands - 1),
            static_cast<ssize_t>(sizeof commands - 1));
  EXPECT_TRUE(readUntil("userC")) << seen;
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

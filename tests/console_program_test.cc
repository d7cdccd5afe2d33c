// Drives printsim-console through a pipe, and once on a pseudo-terminal, in
// a scratch folder with small input files, and checks its transcript and
// the files it prints. Also the command-line options of both programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "tests/program_run.h"
#include "tests/service_fixture.h"
#include "tests/support/json.h"
#include "tests/support/print_form.h"

namespace fs = std::filesystem;

namespace {

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

std::string Lines(int count) { return NumberedLines(count, "line "); }

class ConsoleProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder_ / "two.txt") << Lines(12);      // two pages
    std::ofstream(folder_ / "long.txt") << Lines(50);     // five pages, about 4 s
    std::ofstream(folder_ / "longer.txt") << Lines(100);  // ten pages, about 9 s
  }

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

  ScratchFolder scratch_;
  const fs::path folder_ = scratch_.path();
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
  // -h, --help and --version win wherever they stand, over anything else.
  for (const auto& test : programs) {
    for (const char* arguments :
         {"--virtual-time --help", "--bogus -h", "--seed -1 --help", "--trace --help"}) {
      const ProgramRun help = Run("", test.program, arguments);
      EXPECT_EQ(help.status, 0) << test.program << " " << arguments;
      ASSERT_FALSE(SplitLines(help.output).empty());
      EXPECT_EQ(SplitLines(help.output)[0], test.usage) << arguments;
    }
    EXPECT_EQ(Run("", test.program, "--trace x --version").output, test.version);
  }
  EXPECT_TRUE(Outputs().empty()) << "no run started";
}

// A wrong value says which option, what it got and what it takes, and
// nothing runs. Both programs read the run options alike.
TEST_F(ConsoleProgramTest, AWrongValueSaysTheOptionWhatItGotAndWhatItTakes) {
  const std::string seed = "0부터 18446744073709551615까지의 십진 정수를 주세요";
  const std::string file = "파일 이름을 주세요 (--로 시작하는 이름은 ./ 를 앞에 붙여서)";
  const std::string amount = "0 이상 1000000000000000 이하의 십진수를 주세요 (50, 12.5)";
  const struct {
    const char* arguments;
    std::string said;  // after "<program>: "
  } cases[] = {
      {"--virtual-time --seed -1", "--seed: '-1' 은(는) 받을 수 없습니다: " + seed},
      {"--virtual-time --seed 0x1F", "--seed: '0x1F' 은(는) 받을 수 없습니다: " + seed},
      {"--virtual-time --seed ''", "--seed: '' 은(는) 받을 수 없습니다: " + seed},
      {"--virtual-time --seed ' 7'", "--seed: ' 7' 은(는) 받을 수 없습니다: " + seed},
      {"--virtual-time --seed 18446744073709551616",
       "--seed: '18446744073709551616' 은(는) 받을 수 없습니다: " + seed},
      {"--virtual-time --seed", "--seed: 값이 없습니다: " + seed},
      {"--seed --virtual-time", "--seed: 값이 없습니다: " + seed},
      {"--seed 5", "--seed: --virtual-time 과 함께만 쓸 수 있습니다"},
      {"--trace", "--trace: 값이 없습니다: " + file},
      {"--timeline --trace t.json", "--timeline: 값이 없습니다: " + file},
      {"--trace ''", "--trace: '' 은(는) 받을 수 없습니다: " + file},
      {"--trace x --timeline x", "--trace, --timeline: 같은 파일에 둘을 쓸 수 없습니다: x, x"},
      {"--trace x.svg --timeline ./sub/../x.svg",
       "--trace, --timeline: 같은 파일에 둘을 쓸 수 없습니다: x.svg, ./sub/../x.svg"},
      {"--trace a.json --trace x", "--trace: 한 번만 줄 수 있습니다"},
      {"--virtual-time --seed 1 --seed=2", "--seed: 한 번만 줄 수 있습니다"},
      {"--virtual-time --virtual-time", "--virtual-time: 한 번만 줄 수 있습니다"},
      {"--virtual-time --seed=", "--seed: '' 은(는) 받을 수 없습니다: " + seed},
      {"--virtual-time --seed=x", "--seed: 'x' 은(는) 받을 수 없습니다: " + seed},
      {"--trace=", "--trace: '' 은(는) 받을 수 없습니다: " + file},
  };
  fs::create_directory(folder_ / "sub");
  for (const char* program : {PRINTSIM_EXECUTABLE, PRINTSIM_CONSOLE_EXECUTABLE}) {
    const std::string name = fs::path(program).filename().string();
    for (const auto& c : cases) {
      const ProgramRun run = Run("", program, std::string(c.arguments) + " 2>&1 >/dev/null");
      EXPECT_EQ(run.status, 2) << name << " " << c.arguments;
      EXPECT_EQ(run.output, name + ": " + c.said + "\n") << c.arguments;
    }
  }
  const struct {
    const char* arguments;
    std::string said;
  } levels[] = {
      {"--ink -5", "--ink: '-5' 은(는) 받을 수 없습니다: " + amount},
      {"--paper 1e16", "--paper: '1e16' 은(는) 받을 수 없습니다: " + amount},
      {"--paper", "--paper: 값이 없습니다: " + amount},
      {"--ink --virtual-time", "--ink: 값이 없습니다: " + amount},
      {"--paper 0x10", "--paper: '0x10' 은(는) 받을 수 없습니다: " + amount},
      {"--paper -0", "--paper: '-0' 은(는) 받을 수 없습니다: " + amount},
      {"--paper 1e3", "--paper: '1e3' 은(는) 받을 수 없습니다: " + amount},
      {"--ink inf", "--ink: 'inf' 은(는) 받을 수 없습니다: " + amount},
      {"--ink 5.", "--ink: '5.' 은(는) 받을 수 없습니다: " + amount},
      {"--ink=' 5'", "--ink: ' 5' 은(는) 받을 수 없습니다: " + amount},
      {"--paper 1 --paper=2", "--paper: 한 번만 줄 수 있습니다"},
  };
  for (const auto& c : levels) {
    const ProgramRun run =
        Run("", PRINTSIM_CONSOLE_EXECUTABLE, std::string(c.arguments) + " 2>&1 >/dev/null");
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.output, "printsim-console: " + c.said + "\n") << c.arguments;
  }
  EXPECT_TRUE(Outputs().empty()) << "no run started";
  EXPECT_FALSE(fs::exists(folder_ / "x")) << "nothing written";
}

// Every option that takes a value takes it as `--name=value` too; a start
// level is a decimal number, its fraction kept.
TEST_F(ConsoleProgramTest, AnOptionsValueMayFollowAnEqualsSign) {
  const ProgramRun run = Run("status\n", PRINTSIM_CONSOLE_EXECUTABLE,
                             "--virtual-time --seed=3 --paper=12.5 --ink=0.25 --trace=t.json");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.rfind("종이: 12.500000장, 잉크: 0.250000", 0), 0u) << run.output;
  EXPECT_EQ(Printed("t.json").rfind("{\"traceEvents\"", 0), 0u);
}

// A trace or a picture that cannot be written is refused as a shell's
// redirection is, before anything runs: said with its reason, exit 1, the
// other target left alone and no job printed.
TEST_F(ConsoleProgramTest, ATargetThatCannotBeWrittenIsRefusedBeforeTheRun) {
  const ProgramRun result =
      Run("print userA two.txt\n", PRINTSIM_CONSOLE_EXECUTABLE,
          "--virtual-time --trace missing/t.json --timeline t.svg 2>&1 >/dev/null");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "printsim-console: missing/t.json: No such file or directory\n");
  EXPECT_FALSE(fs::exists(folder_ / "t.svg"));
  EXPECT_TRUE(Outputs().empty()) << "no run started";
  const ProgramRun folder =
      Run("", PRINTSIM_CONSOLE_EXECUTABLE, "--virtual-time --timeline . 2>&1 >/dev/null");
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.output, "printsim-console: .: Is a directory\n");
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

// What only an unprivileged user meets: a thread limit, an input it may not
// read. Each is said on standard error with the system's reason and fails
// the run; the transcript keeps what the service says.
TEST_F(ConsoleProgramTest, ALostThreadOrAnUnreadableInputIsSaidAndFailsTheRun) {
  const std::string asUser = UnprivilegedCommand();
  if (asUser.empty() && geteuid() == 0) GTEST_SKIP() << "no way to drop root here";
  if (!kProcessLimitsHold) GTEST_SKIP() << "the sanitizers need threads and /proc of their own";
  fs::permissions(folder_, fs::perms::all);  // the user's output files go here
  // The build folder may be one the user cannot enter (a clone in a folder
  // of mode 0700): it runs copies of the programs, from the scratch folder.
  const std::string consoleCopy = (folder_ / "printsim-console").string();
  const std::string runnerCopy = (folder_ / "printsim").string();
  fs::copy_file(PRINTSIM_CONSOLE_EXECUTABLE, consoleCopy);
  fs::copy_file(PRINTSIM_EXECUTABLE, runnerCopy);
  if (RunProgramIn(folder_, "env", asUser + "test -x '" + consoleCopy + "'", "/dev/null").status !=
      0) {
    GTEST_SKIP() << "the unprivileged user cannot reach " << folder_;
  }
  std::ofstream(folder_ / "secret.txt") << "hidden\n";
  fs::permissions(folder_ / "secret.txt", fs::perms::none);
  std::ofstream(folder_ / "commands.in") << "print userA secret.txt\n";
  // `words`, then the program and its arguments, as the unprivileged user.
  auto runAsUser = [&](const std::string& words, const std::string& program,
                       const std::string& rest, const char* redirects = "2>&1") {
    return RunProgramIn(folder_, "env", asUser + words + " '" + program + "' " + rest,
                        "commands.in", redirects);
  };
  const ProgramRun unreadable = runAsUser("", consoleCopy, "--virtual-time");
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.output,
            "userA\nsecret.txt\n1\nuserA secret.txt\n없는 파일입니다.\n\n"
            "printsim-console: secret.txt: Permission denied\n");

  std::ofstream(folder_ / "commands.in") << "print userA two.txt\n";
  const ProgramRun lost = runAsUser("prlimit --nproc=1", consoleCopy, "");
  EXPECT_EQ(lost.status, 1);
  EXPECT_EQ(lost.output,
            "printsim-console: userA two.txt: 인쇄 스레드를 시작할 수 없어 인쇄 요청을 "
            "잃었습니다: Resource temporarily unavailable\n");
  // In virtual time the print threads are fibers of the program's own
  // thread: the system's limit on threads takes none of them.
  const ProgramRun fibers = runAsUser("prlimit --nproc=1", consoleCopy, "--virtual-time");
  EXPECT_EQ(fibers.status, 0);
  EXPECT_EQ(fibers.output.find("인쇄 스레드를 시작할 수 없어"), std::string::npos) << fibers.output;
  // The system's own nodes as targets: written in place, never replaced, and
  // a failure is the node's own (not the folder's, which nobody may write).
  std::ofstream(folder_ / "commands.in") << "status\n";
  const ProgramRun full =
      runAsUser("", consoleCopy, "--virtual-time --trace /dev/full", "2>&1 >/dev/null");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.output, "printsim-console: /dev/full: No space left on device\n");
  // Where the transcript goes, a picture would be mixed into it: refused.
  const ProgramRun toStdout =
      runAsUser("", consoleCopy, "--virtual-time --timeline /dev/stdout", "2>&1");
  EXPECT_EQ(toStdout.status, 2);
  EXPECT_EQ(toStdout.output,
            "printsim-console: --timeline: '/dev/stdout' 은(는) 이 프로그램의 표준 출력이나 "
            "표준 오류라 섞여서 쓸 수 없습니다\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("/dev/stdout")));
  EXPECT_TRUE(fs::is_character_file(fs::status("/dev/full")));

  std::ofstream(folder_ / "commands.in") << "print userA two.txt\n";
  std::ofstream(folder_ / "abc.txt") << Lines(30);
  const ProgramRun runner =
      runAsUser("prlimit --nproc=1", runnerCopy, "--virtual-time", "2>&1 >/dev/null");
  EXPECT_EQ(runner.status, 0);
  EXPECT_EQ(runner.output, "");
  EXPECT_FALSE(Outputs().empty()) << "the runner's jobs printed";
}

// Standard input that cannot be read is no empty script.
TEST_F(ConsoleProgramTest, StandardInputThatCannotBeReadIsSaid) {
  const ProgramRun folderInput =
      RunProgramIn(folder_, PRINTSIM_CONSOLE_EXECUTABLE, "", ".", "2>&1");
  EXPECT_EQ(folderInput.status, 1);
  EXPECT_EQ(folderInput.output, "printsim-console: 표준 입력: Is a directory\n");
}

// A reader that goes away (`| head -1`) is a failure of standard output
// like any other: said once, the accepted job still printed whole, the
// trace and the picture still written, exit 1.
TEST_F(ConsoleProgramTest, AClosedPipeIsSaidAndTheJobAndTheTraceStillFinish) {
  std::ofstream(folder_ / "commands.in")
      << "print userA two.txt\n" + Repeated("Admin Show UserList\n", 2000);
  const std::string command = "cd '" + folder_.string() +
                              "' && { '" PRINTSIM_CONSOLE_EXECUTABLE
                              "' --virtual-time --trace c.json --timeline c.svg <commands.in "
                              "2>err.txt; echo $? >status.txt; } | head -1";
  FILE* shell = popen(command.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  char first[256] = {};
  ASSERT_NE(std::fgets(first, sizeof first, shell), nullptr);
  pclose(shell);
  EXPECT_STREQ(first, "userA\n");
  EXPECT_EQ(Printed("status.txt"), "1\n");
  EXPECT_EQ(Printed("err.txt"), "printsim-console: 표준 출력에 쓸 수 없습니다: Broken pipe\n");
  EXPECT_EQ(OnlyPrint().stamps, 2) << "the accepted job printed whole";
  EXPECT_EQ(Printed("c.json").rfind("{\"traceEvents\"", 0), 0u);
  const std::string svg = Printed("c.svg");
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// A console started by fork and exec in the test's folder, with its
// standard output (and, when `feed`, its input) a pipe of the test's, and
// `ignored` signals set to be ignored, as nohup or a shell's trap would.
struct Console {
  pid_t pid = -1;
  int output = -1;  // the read end of its standard output
  int input = -1;   // the write end of its standard input, when fed
};

Console StartConsole(const fs::path& folder, const std::vector<std::string>& arguments,
                     const char* script, std::initializer_list<int> ignored = {}) {
  int out[2];
  int in[2];
  Console console;
  if (pipe(out) != 0 || pipe(in) != 0) return console;
  console.pid = fork();
  if (console.pid == 0) {
    if (script != nullptr) {
      const int file = open((folder / script).c_str(), O_RDONLY);
      dup2(file, STDIN_FILENO);
    } else {
      dup2(in[0], STDIN_FILENO);
    }
    dup2(out[1], STDOUT_FILENO);
    for (const int fd : {out[0], out[1], in[0], in[1]}) close(fd);
    for (const int signal : ignored) std::signal(signal, SIG_IGN);
    std::vector<char*> argv{const_cast<char*>(PRINTSIM_CONSOLE_EXECUTABLE)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (chdir(folder.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  console.output = out[0];
  if (script != nullptr) {
    close(in[1]);
  } else {
    console.input = in[1];
  }
  return console;
}

// Reads `lines` lines of the console's output (fewer at its end).
std::string ReadLines(int fd, int lines) {
  std::string text;
  char c;
  for (int seen = 0; seen < lines && read(fd, &c, 1) == 1;) {
    text += c;
    if (c == '\n') ++seen;
  }
  return text;
}

int WaitStatus(const Console& console) {
  int status = 0;
  waitpid(console.pid, &status, 0);
  close(console.output);
  if (console.input >= 0) close(console.input);
  return status;
}

// A long virtual session is ended by a signal (SIGINT, SIGTERM, ...) at moments
// from its first line to its end, when the program writes its files
// itself: every end leaves the trace and the picture whole, once, no
// temporary beside them, and the exit status says the signal that ended it.
TEST_F(ConsoleProgramTest, ASignalAtAnyMomentLeavesTheTraceAndThePictureWhole) {
  std::ofstream(folder_ / "one.txt") << "only line\n";
  std::ofstream(folder_ / "commands.in")
      << Repeated("print userA one.txt\nstatus\nAdmin Show UserList\n", 150);
  const std::vector<std::string> arguments{"--virtual-time", "--trace", "c.json", "--timeline",
                                           "c.svg"};
  auto checkFiles = [&](const std::string& moment) {
    JsonValue trace;
    std::string error;
    EXPECT_TRUE(ParseJson(Printed("c.json"), trace, error)) << moment << ": " << error;
    const std::string svg = Printed("c.svg");
    EXPECT_TRUE(svg.rfind("<?xml", 0) == 0 && svg.size() > 7 &&
                svg.compare(svg.size() - 7, 7, "</svg>\n") == 0)
        << moment;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
          << moment << ": " << entry.path();
    }
    fs::remove(folder_ / "c.json");
    fs::remove(folder_ / "c.svg");
    RemoveOutputs();
  };

  const std::string script = Repeated("print userA one.txt\nstatus\nAdmin Show UserList\n", 150);
  // The script fits in a pipe's buffer: written at once, it leaves the test
  // free to read. While its input stays open, the console cannot end by
  // itself, so a signal then must be what ends it.
  auto start = [&](bool closeInput) {
    Console console = StartConsole(folder_, arguments, nullptr);
    EXPECT_EQ(write(console.input, script.data(), script.size()),
              static_cast<ssize_t>(script.size()));
    if (closeInput) {
      close(console.input);
      console.input = -1;
    }
    return console;
  };
  const Console whole = start(true);
  const int total = static_cast<int>(SplitLines(ReadLines(whole.output, 1 << 30)).size());
  const int status = WaitStatus(whole);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  checkFiles("the session's own end");

  // Ctrl-C, kill, a lost terminal, Ctrl-\\, and signals whose default ends
  // a process that nobody asked for: a user's, a timer's, a real-time one.
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN + 2};
  std::vector<int> moments{1, 5, 20, 100, 400, total / 2, total - 1, total, total};
  for (int i = 0; i < 24; ++i) moments.push_back(-1);  // its input ended: it ends by itself
  for (size_t i = 0; i < moments.size(); ++i) {
    const int signal = signals[i % (sizeof signals / sizeof signals[0])];
    const bool ending = moments[i] < 0;
    const std::string moment =
        "signal " + std::to_string(signal) +
        (ending ? std::string(" as it ends") : " after line " + std::to_string(moments[i])) +
        " of " + std::to_string(total);
    const Console console = start(ending);
    ReadLines(console.output, ending ? total : moments[i]);
    kill(console.pid, signal);
    ReadLines(console.output, 1 << 30);
    const int ended = WaitStatus(console);
    const bool bySignal = WIFSIGNALED(ended) && WTERMSIG(ended) == signal;
    EXPECT_TRUE(bySignal || (ending && WIFEXITED(ended) && WEXITSTATUS(ended) == 0)) << moment;
    checkFiles(moment);
  }
}

// A signal the console was started to ignore (nohup, a background job's
// Ctrl-C) stays ignored while it writes a trace.
TEST_F(ConsoleProgramTest, ASignalStartedIgnoredStaysIgnoredWithATrace) {
  const Console console =
      StartConsole(folder_, {"--virtual-time", "--trace", "c.json"}, nullptr, {SIGHUP, SIGINT});
  ASSERT_EQ(write(console.input, "status\n", 7), 7);
  EXPECT_EQ(ReadLines(console.output, 2),
            "종이: 100.000000장, 잉크: 300000.000000\n대기열: 비어 있음\n");
  kill(console.pid, SIGHUP);
  kill(console.pid, SIGINT);
  ASSERT_EQ(write(console.input, "Admin Show UserList\n", 20), 20);
  close(console.input);
  EXPECT_EQ(ReadLines(console.output, 1 << 30), "-UserList-\nuserA\nuserB\nuserC\n");
  int status = 0;
  waitpid(console.pid, &status, 0);
  close(console.output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Printed("c.json").rfind("{\"traceEvents\"", 0), 0u);
}

// The console started on a new pseudo-terminal of its own, in `folder`,
// with `arguments`; the terminal's master side, or -1 when there is none.
int StartOnTerminal(const fs::path& folder, const std::vector<std::string>& arguments, pid_t& child,
                    unsigned short columns = 80) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  ioctl(master, TIOCSWINSZ, &size);
  const std::string slaveName = ptsname(master);
  child = fork();
  if (child != 0) return master;
  setsid();
  const int slave = open(slaveName.c_str(), O_RDWR);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(slave, STDERR_FILENO);
  setenv("TERM", "xterm", 1);
  std::vector<char*> argv{const_cast<char*>(PRINTSIM_CONSOLE_EXECUTABLE)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (chdir(folder.c_str()) == 0) execv(PRINTSIM_CONSOLE_EXECUTABLE, argv.data());
  _exit(127);
}

// What a terminal's master side shows until `text` (or 5 s), added to `seen`.
bool ReadTerminalUntil(int master, const std::string& text, std::string& seen) {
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
}

// A run stopped by a signal ends its story there, not at its last event:
// the run's span ends at the interrupt, marked over every lane, and the
// picture's title says so. In real time, stopped a while after the last
// thing it did.
TEST_F(ConsoleProgramTest, AnInterruptedStoryEndsAtTheInterrupt) {
  const Console console = StartConsole(
      folder_, {"--paper", "50", "--ink", "0", "--trace", "c.json", "--timeline", "c.svg"},
      nullptr);
  const std::string commands = "Admin A4 50\n";
  ASSERT_EQ(write(console.input, commands.data(), commands.size()),
            static_cast<ssize_t>(commands.size()));
  EXPECT_EQ(ReadLines(console.output, 1), "충전 시작 시간\n");
  // Half a recharge step: nothing happens meanwhile.
  poll(nullptr, 0, 500);
  kill(console.pid, SIGTERM);
  const int status = WaitStatus(console);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  JsonValue trace;
  std::string error;
  ASSERT_TRUE(ParseJson(Printed("c.json"), trace, error)) << error;
  double runEnd = -1;
  double mark = -1;
  double lastEnd = 0;  // of every other event
  for (const JsonValue& event : trace["traceEvents"].items) {
    const double end = event["ts"].number + event["dur"].number;
    if (event["cat"].text == "run" && event["ph"].text == "X") {
      runEnd = end;
    } else if (event["name"].text == "interrupted by SIGTERM") {
      mark = event["ts"].number;
      EXPECT_EQ(event["s"].text, "g") << "over every lane";
    } else if (event["ph"].text != "M" && event["ph"].text != "C") {
      lastEnd = std::max(lastEnd, end);
    }
  }
  EXPECT_GT(mark, 0);
  EXPECT_EQ(runEnd, mark) << "the run ends at the interrupt";
  EXPECT_GE(mark, lastEnd) << "nothing after the interrupt";
  EXPECT_NE(Printed("c.svg").find(", interrupted by SIGTERM</text>"), std::string::npos);
}

// On a terminal: a greeting that names help, and a prompt before each command.
TEST_F(ConsoleProgramTest, OnATerminalItGreetsAndPrompts) {
  pid_t child = -1;
  const int master = StartOnTerminal(folder_, {}, child);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_GE(child, 0);
  std::string seen;
  auto readUntil = [&](const std::string& text) { return ReadTerminalUntil(master, text, seen); };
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

// Lines typed while a command runs (a paced recharge, a print's pause)
// all run, in order; the recharge shows how far it has come on a line of
// its own, gone when it ends, and typed keys are not echoed over it.
TEST_F(ConsoleProgramTest, OnATerminalEveryLineTypedAheadRunsAndARechargeShowsItsProgress) {
  pid_t child = -1;
  const int master =
      StartOnTerminal(folder_, {"--virtual-time", "--paper", "70", "--ink", "0"}, child);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_GE(child, 0);
  std::string seen;
  EXPECT_TRUE(ReadTerminalUntil(master, "프린터> ", seen)) << seen;
  const char typed[] = "Admin A4 30\nprint userA two.txt\nstatus\n";
  ASSERT_EQ(write(master, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
  EXPECT_TRUE(ReadTerminalUntil(master, "대기열: 비어 있음", seen)) << seen;
  EXPECT_NE(seen.find("\r\x1b[K충전 중: 종이 10/30장, 잉크 0/0, 남은 시간 3초"), std::string::npos)
      << seen;
  EXPECT_NE(seen.find("충전 중: 종이 30/30장, 잉크 0/0, 남은 시간 1초\r\x1b[K충전 종료 시간"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("잉크가 부족합니다"), std::string::npos) << "the print ran: " << seen;
  // Ctrl-D, the end of input, once the prompt after the status is there;
  // then up to 10 s for the console to end, whatever it still shows.
  const size_t shown = seen.size();
  int status = 0;
  bool ended = false;
  bool sent = false;
  bool hungUp = false;  // the console closed its side: it is ending
  char buffer[1024];
  for (int i = 0; i < 1000 && !ended; ++i) {
    // A terminal whose other side closed answers every poll at once: the
    // wait for the console's end then takes its 10 ms a turn all the same,
    // as a loaded machine may take a while to end a process.
    pollfd poll_fd{master, POLLIN, 0};
    if (hungUp) {
      poll(nullptr, 0, 10);
    } else if (poll(&poll_fd, 1, 10) > 0) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        seen.append(buffer, static_cast<size_t>(got));
      } else {
        hungUp = true;
      }
    }
    if (!sent && (seen.find("프린터> ", shown) != std::string::npos || i == 500)) {
      ASSERT_EQ(write(master, "\x04", 1), 1);
      sent = true;
    }
    ended = sent && waitpid(child, &status, WNOHANG) == child;
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(master);
  EXPECT_TRUE(ended) << "the console did not end at Ctrl-D: " << seen;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The terminal's settings that a program may change and must give back.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// However the console ends, its terminal is as it was at the start: a
// message while a recharge shows its progress, `5`, the end of input, a
// failed write, and every ending signal during a recharge (its echo off)
// and at the line editor's prompt (raw mode), with and without a trace.
TEST_F(ConsoleProgramTest, EveryEndGivesTheTerminalBackAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string typed;    // typed once the first prompt shows
    std::string waitFor;  // then awaited, when not empty
    int signal;           // then sent, when not 0
    int status;           // the exit status, or 128 + the signal that ended it
  };
  const Case cases[] = {
      {"a message during the recharge's last step, then 5",
       {"--virtual-time", "--paper", "50", "--ink", "3000"},
       "print userA longer.txt\nprint userA nosuch.txt\nAdmin A4 50\n5\n",
       "",
       0,
       0},
      {"the end of input", {"--virtual-time"}, "status\n\x04", "", 0, 0},
      {"a trace that cannot be written",
       {"--virtual-time", "--trace", "/dev/full"},
       "5\n",
       "",
       0,
       1},
      {"Ctrl-C during a recharge",
       {"--paper", "50", "--ink", "0"},
       "Admin A4 50\n",
       "충전 중",
       SIGINT,
       130},
      {"SIGTERM during a recharge",
       {"--paper", "50", "--ink", "0"},
       "Admin A4 50\n",
       "충전 중",
       SIGTERM,
       143},
      {"SIGHUP during a recharge",
       {"--paper", "50", "--ink", "0"},
       "Admin A4 50\n",
       "충전 중",
       SIGHUP,
       129},
      {"Ctrl-C at the prompt with a trace", {"--trace", "t.json"}, "", "", SIGINT, 130},
      {"SIGTERM at the prompt with a picture", {"--timeline", "t.svg"}, "", "", SIGTERM, 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = -1;
    const int master = StartOnTerminal(folder_, c.arguments, child);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
    ASSERT_GE(child, 0);
    termios before{};
    std::string seen;
    // The settings before the console changes them: read before its
    // greeting, which it writes once it has noted them.
    ASSERT_EQ(tcgetattr(master, &before), 0);
    EXPECT_TRUE(ReadTerminalUntil(master, "프린터> ", seen)) << seen;
    if (!c.typed.empty()) {
      ASSERT_EQ(write(master, c.typed.data(), c.typed.size()),
                static_cast<ssize_t>(c.typed.size()));
    }
    if (!c.waitFor.empty()) {
      EXPECT_TRUE(ReadTerminalUntil(master, c.waitFor, seen)) << seen;
    }
    if (c.signal != 0) kill(child, c.signal);
    int status = 0;
    bool ended = false;
    char buffer[1024];
    for (int i = 0; i < 1000 && !ended; ++i) {
      pollfd poll_fd{master, POLLIN, 0};
      if (poll(&poll_fd, 1, 10) > 0 && read(master, buffer, sizeof buffer) <= 0)
        poll(nullptr, 0, 10);
      ended = waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    termios after{};
    ASSERT_EQ(tcgetattr(master, &after), 0);
    close(master);
    ASSERT_TRUE(ended) << seen;
    const int got = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    EXPECT_EQ(got, c.status) << seen;
    EXPECT_TRUE(SameSettings(before, after))
        << "echo " << ((after.c_lflag & ECHO) != 0) << ", canonical "
        << ((after.c_lflag & ICANON) != 0) << ": " << seen;
    fs::remove(folder_ / "t.json");
    fs::remove(folder_ / "t.svg");
  }
}

// The columns a UTF-8 text takes on a terminal: Hangul syllables two.
size_t TerminalWidth(const std::string& text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    columns += byte >= 0xE0 ? 2 : 1;
  }
  return columns;
}

// The progress line on a narrow terminal: each drawing fits within its
// width, and a message on standard error while it shows takes it off first
// and gets a line of its own, the progress drawn again after it.
TEST_F(ConsoleProgramTest, TheProgressLineMakesWayForMessagesAndFitsTheTerminal) {
  fs::create_directory(folder_ / "folder.txt");
  pid_t child = -1;
  const int master =
      StartOnTerminal(folder_, {"--virtual-time", "--paper", "10", "--ink", "3000"}, child, 30);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_GE(child, 0);
  std::string seen;
  EXPECT_TRUE(ReadTerminalUntil(master, "프린터> ", seen)) << seen;
  // The long job prints while the recharge runs; the folder after it fails.
  const char typed[] = "print userA longer.txt\nprint userA folder.txt\nAdmin A4 90\n5\n";
  ASSERT_EQ(write(master, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
  EXPECT_TRUE(ReadTerminalUntil(master, "충전 종료 시간", seen)) << seen;
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status)) << seen;
  size_t drawings = 0;
  for (size_t at = seen.find("\r\x1b[K"); at != std::string::npos;
       at = seen.find("\r\x1b[K", at + 1)) {
    const size_t from = at + 4;
    const std::string drawn = seen.substr(from, seen.find_first_of("\r\n", from) - from);
    if (drawn.rfind("충전 중", 0) != 0) continue;  // the transcript after a clear
    ++drawings;
    EXPECT_LE(TerminalWidth(drawn), 29u) << drawn;
  }
  EXPECT_GT(drawings, 3u) << seen;
  const std::string message = "printsim-console: folder.txt: Is a directory\r\n";
  const size_t said = seen.find(message);
  ASSERT_NE(said, std::string::npos) << seen;
  EXPECT_EQ(seen.substr(said - 4, 4), "\r\x1b[K") << "the progress taken off first: " << seen;
  EXPECT_EQ(seen.substr(said + message.size(), 4 + std::strlen("충전 중")), "\r\x1b[K충전 중")
      << "and drawn again after: " << seen;
}

// A NUL inside a line would cut the command where the service reads it:
// the line is refused, not run cut.
TEST_F(ConsoleProgramTest, ALineWithANulByteIsRefused) {
  const char script[] = "print userA two.txt\0junk\nAdmin Reg us\0er\nAdmin Show UserList\n";
  const ProgramRun run = Run(std::string(script, sizeof script - 1));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "입력에 NUL 바이트가 있어 실행하지 않습니다\n"
            "입력에 NUL 바이트가 있어 실행하지 않습니다\n"
            "-UserList-\nuserA\nuserB\nuserC\n");
  EXPECT_TRUE(Outputs().empty());
}

}  // namespace

// The run's own files (a trace, a picture) as a user meets them from a
// shell: targets that are the run's inputs, its own standard streams, files
// the user may not write, names at the file system's limit, a size limit, a
// FIFO nobody reads. POSIX only: modes, limits, FIFOs and users.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "tests/program_run.h"
#include "tests/support/print_form.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

class RunTargetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder_ / "abc.txt") << NumberedLines(12);
    std::ofstream(folder_ / "nts.txt") << "n\n";
    std::ofstream(folder_ / "asdf.txt") << "a\n";
  }

  // Runs the console on `commands` with `arguments`; its standard error
  // only, standard output dropped, unless `redirects` says otherwise.
  ProgramRun Console(const std::string& commands, const std::string& arguments,
                     const std::string& redirects = "2>&1 >/dev/null") {
    std::ofstream(folder_ / "commands.in", std::ios::binary) << commands;
    return RunProgramIn(folder_, PRINTSIM_CONSOLE_EXECUTABLE, arguments, "commands.in", redirects);
  }
  std::string Bytes(const std::string& name) const { return ReadBytes((folder_ / name).string()); }
  bool AnyPartFile() const {
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename().string().find(".part") != std::string::npos) return true;
    }
    return false;
  }

  ScratchFolder scratch_;
  const fs::path folder_ = scratch_.path();
};

// What the run reads is never replaced by what it writes: the runner's
// inputs are known before it starts (exit 2); a file the console prints is
// known only when it prints it, and kept at the end, said (exit 1).
TEST_F(RunTargetsTest, NoTargetReplacesAnInputOfTheRun) {
  const std::string abc = Bytes("abc.txt");
  for (const char* option : {"--trace", "--timeline"}) {
    const ProgramRun runner = RunProgramIn(folder_, PRINTSIM_EXECUTABLE,
                                           std::string("--virtual-time ") + option + " ./abc.txt",
                                           "/dev/null", "2>&1 >/dev/null");
    EXPECT_EQ(runner.status, 2) << option;
    EXPECT_EQ(runner.output, std::string("printsim: ") + option +
                                 ": './abc.txt' 은(는) 이 실행이 읽는 입력 파일이라 덮어쓸 수 "
                                 "없습니다\n");
  }
  EXPECT_EQ(Bytes("abc.txt"), abc);
  EXPECT_TRUE(OutputFilesIn(folder_.string()).empty()) << "no run started";

  const ProgramRun console = Console("print userA abc.txt\n", "--virtual-time --timeline abc.txt");
  EXPECT_EQ(console.status, 1);
  EXPECT_EQ(console.output,
            "printsim-console: abc.txt: 이 실행이 읽은 입력 파일이라 바꾸지 않았습니다\n");
  EXPECT_EQ(Bytes("abc.txt"), abc);
  EXPECT_FALSE(AnyPartFile());

  // The same file by another name, which no spelling of the input's
  // resolves to.
  fs::create_hard_link(folder_ / "abc.txt", folder_ / "linked.txt");
  const ProgramRun linked =
      Console("print userA abc.txt\n", "--virtual-time --timeline linked.txt");
  EXPECT_EQ(linked.status, 1);
  EXPECT_EQ(linked.output,
            "printsim-console: linked.txt: 이 실행이 읽은 입력 파일이라 바꾸지 않았습니다\n");
  EXPECT_EQ(Bytes("abc.txt"), abc);
  EXPECT_FALSE(AnyPartFile());
}

// The local time's printout name, `later` seconds from now.
std::string PrintoutNameIn(int later) {
  const std::time_t when = std::time(nullptr) + later;
  std::tm local{};
  localtime_r(&when, &local);
  char name[32];
  std::strftime(name, sizeof name, "%Y%m%d%H%M%S.txt", &local);
  return name;
}

// A trace or picture named as a printout the run is about to make: the
// printout takes the next free name, and both are kept whole.
TEST_F(RunTargetsTest, ATargetNamedAsAPrintoutLeavesThePrintoutItsOwnName) {
  bool met = false;
  for (int attempt = 0; attempt < 3 && !met; ++attempt) {
    // The first job is named by the second the run starts: this one or
    // the next.
    const std::string trace = PrintoutNameIn(0);
    const std::string picture = PrintoutNameIn(1);
    const ProgramRun run = RunProgramIn(
        folder_, PRINTSIM_EXECUTABLE, "--virtual-time --trace " + trace + " --timeline " + picture,
        "/dev/null", "2>&1 >/dev/null");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(Bytes(trace).rfind("{\"traceEvents\"", 0), 0u);
    EXPECT_NE(Bytes(picture).find("</svg>"), std::string::npos);
    int printouts = 0;
    for (const std::string& name : OutputFilesIn(folder_.string())) {
      if (name == trace || name == picture) continue;
      ++printouts;
      met = met || name.find('-') != std::string::npos;
      EXPECT_GT(ReadPrint(Bytes(name)).stamps, 0) << name;
      fs::remove(folder_ / name);
    }
    EXPECT_EQ(printouts, 3) << "every job of the run printed";
    fs::remove(folder_ / trace);
    fs::remove(folder_ / picture);
  }
  EXPECT_TRUE(met) << "no printout fell on a target's name";
}

// A target that is where the transcript goes would mix two texts in one
// file; a sink that keeps nothing is fine.
TEST_F(RunTargetsTest, NoTargetIsTheProgramsOwnStandardOutputOrError) {
  const ProgramRun out =
      RunProgramIn(folder_, PRINTSIM_EXECUTABLE, "--virtual-time --trace out.txt", "/dev/null",
                   "> out.txt 2>err.txt");
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(Bytes("out.txt"), "");
  EXPECT_EQ(Bytes("err.txt"),
            "printsim: --trace: 'out.txt' 은(는) 이 프로그램의 표준 출력이나 표준 오류라 "
            "섞여서 쓸 수 없습니다\n");
  const ProgramRun err =
      Console("status\n", "--virtual-time --timeline err.txt", "> /dev/null 2>err.txt");
  EXPECT_EQ(err.status, 2);
  const ProgramRun sink = Console("status\n", "--virtual-time --trace /dev/null", "> /dev/null");
  EXPECT_EQ(sink.status, 0);
}

// A replaced file keeps its mode, so a private trace stays private; a name
// as long as a folder takes still gets its temporary beside it.
TEST_F(RunTargetsTest, AReplacedFileKeepsItsModeAndALongNameFits) {
  std::ofstream(folder_ / "private.json") << "{}";
  fs::permissions(folder_ / "private.json", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Console("status\n", "--virtual-time --trace private.json").status, 0);
  struct stat info {};
  ASSERT_EQ(stat((folder_ / "private.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(Bytes("private.json").rfind("{\"traceEvents\"", 0), 0u);

  for (const size_t length : {242u, 255u}) {
    // Two-byte characters up to the limit: the temporary's cut must not
    // split one.
    std::string name(length % 2, 'n');
    while (name.size() < length) name += "\xC3\xA9";
    const ProgramRun run = Console("status\n", "--virtual-time --trace '" + name + "'");
    EXPECT_EQ(run.status, 0) << length << ": " << run.output;
    EXPECT_EQ(Bytes(name).rfind("{\"traceEvents\"", 0), 0u) << length;
    EXPECT_FALSE(AnyPartFile()) << length;
  }
}

// As the shell refuses `> keep.json`, so does the run, before it starts;
// only a user who is not root meets the mode.
TEST_F(RunTargetsTest, ATargetTheUserMayNotWriteIsRefusedBeforeTheRun) {
  const std::string asUser = UnprivilegedCommand();
  if (asUser.empty() && geteuid() == 0) GTEST_SKIP() << "no way to drop root here";
  fs::permissions(folder_, fs::perms::all);
  const std::string console = (folder_ / "printsim-console").string();
  fs::copy_file(PRINTSIM_CONSOLE_EXECUTABLE, console);
  if (RunProgramIn(folder_, "env", asUser + "test -x '" + console + "'", "/dev/null").status != 0) {
    GTEST_SKIP() << "the unprivileged user cannot reach " << folder_;
  }
  std::ofstream(folder_ / "keep.json") << "{}\n";
  fs::permissions(folder_ / "keep.json",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::ofstream(folder_ / "commands.in") << "print userA abc.txt\n";
  const ProgramRun run =
      RunProgramIn(folder_, "env", asUser + "'" + console + "' --virtual-time --trace keep.json",
                   "commands.in", "2>&1 >/dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "printsim-console: keep.json: Permission denied\n");
  EXPECT_EQ(Bytes("keep.json"), "{}\n");
  EXPECT_TRUE(OutputFilesIn(folder_.string()).empty()) << "no run started";
}

// Past the user's file-size limit a write fails (EFBIG) as on a full disk:
// said, the run goes on and fails, no temporary and no cut file left.
TEST_F(RunTargetsTest, AFileSizeLimitIsAFailedWriteNotASilentEnd) {
  std::ofstream(folder_ / "commands.in") << "print userA abc.txt\nstatus\n";
  const ProgramRun run = RunProgramIn(folder_, "prlimit",
                                      "--fsize=600 '" PRINTSIM_CONSOLE_EXECUTABLE
                                      "' "
                                      "--virtual-time --trace t.json",
                                      "commands.in", "2>&1 >/dev/null");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("t.json: File too large"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(folder_ / "t.json"));
  EXPECT_FALSE(AnyPartFile());
  // The job's 12 lines and two stamps fit: it printed whole.
  const auto outputs = OutputFilesIn(folder_.string());
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(ReadPrint(Bytes(outputs[0])).stamps, 2);

  std::ofstream(folder_ / "long.txt") << NumberedLines(300);
  std::ofstream(folder_ / "commands.in") << "print userA long.txt\n";
  const ProgramRun cut = RunProgramIn(
      folder_, "prlimit", "--fsize=600 '" PRINTSIM_CONSOLE_EXECUTABLE "' --virtual-time",
      "commands.in", "2>&1 >/dev/null");
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.output.find(": File too large"), std::string::npos) << cut.output;
  EXPECT_EQ(OutputFilesIn(folder_.string()).size(), 1u) << "the cut file was removed";
}

// A FIFO with no reader: the wait is said, and Ctrl-C ends it as it ends a run.
TEST_F(RunTargetsTest, AFifoWithNoReaderIsWaitedForUntilInterrupted) {
  ASSERT_EQ(mkfifo((folder_ / "f").c_str(), 0600), 0);
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    if (chdir(folder_.c_str()) == 0) {
      execl(PRINTSIM_EXECUTABLE, PRINTSIM_EXECUTABLE, "--virtual-time", "--trace", "f", nullptr);
    }
    _exit(127);
  }
  close(errors[1]);
  const std::string waiting = "printsim: f: 읽는 쪽을 기다립니다 (Ctrl-C 로 그만둡니다)\n";
  std::string said;
  char buffer[256];
  pollfd readable{errors[0], POLLIN, 0};
  while (said.size() < waiting.size() && poll(&readable, 1, 5000) > 0) {
    const ssize_t got = read(errors[0], buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_EQ(said, waiting);
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  close(errors[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(OutputFilesIn(folder_.string()).empty()) << "no run started";
}

}  // namespace

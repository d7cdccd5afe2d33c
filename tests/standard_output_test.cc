#include "platform/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/thread.h"
#include "tests/support/print_form.h"

namespace {

// A pseudo-terminal whose slave holds a typed line nobody has read.
struct Terminal {
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slaveName = ptsname(master);
    slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const char typed[] = "typed ahead\n";
    if (write(master, typed, sizeof typed - 1) != sizeof typed - 1) slave = -1;
    platform::SleepThread(10);  // the line discipline queues the line on its own time
  }
  ~Terminal() {
    close(slave);
    close(master);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // What is still unread on the slave.
  std::string Unread() const {
    char buffer[256];
    const ssize_t got = read(slave, buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
  }

  int master = -1;
  int slave = -1;
  std::string slaveName;
};

// Waits for the session's caller of DiscardConsoleInput: its exit status,
// or 1 when the terminal stopped it (it is then killed).
int ExitOfCaller(pid_t caller) {
  int status = 0;
  waitpid(caller, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(caller, SIGKILL);
    return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// Runs DiscardConsoleInput in a new session that owns `terminal`, in its
// foreground group or in a background one. The exit status is 0 when the
// call returned, 1 when the terminal stopped the caller.
int DiscardInSession(const Terminal& terminal, bool inForeground) {
  const pid_t leader = fork();
  if (leader != 0) {
    int status = 0;
    waitpid(leader, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  setsid();
  const int ownTerminal = open(terminal.slaveName.c_str(), O_RDWR);  // the session's terminal
  if (ownTerminal < 0) _exit(3);
  const pid_t caller = inForeground ? 0 : fork();
  if (caller == 0) {
    if (!inForeground) setpgid(0, 0);  // a background job of the session
    dup2(ownTerminal, STDIN_FILENO);
    platform::StandardInputReplaced();
    platform::DiscardConsoleInput();
    _exit(0);
  }
  _exit(ExitOfCaller(caller));
}

TEST(DiscardConsoleInputTest, AForegroundProcessDropsTypedInput) {
  const Terminal terminal;
  if (terminal.master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_GE(terminal.slave, 0);
  EXPECT_EQ(DiscardInSession(terminal, true), 0);
  EXPECT_EQ(terminal.Unread(), "");
}

// Started with &, the program must neither stop nor take its shell's input.
TEST(DiscardConsoleInputTest, ABackgroundProcessLeavesTheTerminalAlone) {
  const Terminal terminal;
  if (terminal.master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_GE(terminal.slave, 0);
  EXPECT_EQ(DiscardInSession(terminal, false), 0) << "stopped by the terminal";
  EXPECT_EQ(terminal.Unread(), "typed ahead\n");
}

// Whether standard input is a terminal is asked once, whether the process is
// in its foreground at every call: sent to the background by its shell
// after it dropped input in the foreground, the same process leaves what is
// typed next alone, and is not stopped.
TEST(DiscardConsoleInputTest, AProcessSentToTheBackgroundLeavesLaterInputAlone) {
  const Terminal terminal;
  if (terminal.master < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_GE(terminal.slave, 0);
  int ready[2];
  int go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t leader = fork();
  if (leader == 0) {
    setsid();
    const int ownTerminal = open(terminal.slaveName.c_str(), O_RDWR);
    if (ownTerminal < 0) _exit(3);
    signal(SIGTTOU, SIG_IGN);  // the shell's part: it hands the terminal over
    char byte = 0;
    const pid_t caller = fork();
    if (caller == 0) {
      setpgid(0, 0);
      if (read(go[0], &byte, 1) != 1) _exit(4);  // now in the foreground
      signal(SIGTTOU, SIG_DFL);
      dup2(ownTerminal, STDIN_FILENO);
      platform::StandardInputReplaced();
      platform::DiscardConsoleInput();
      if (write(ready[1], "r", 1) != 1 || read(go[0], &byte, 1) != 1) _exit(4);
      platform::DiscardConsoleInput();  // now in the background
      _exit(0);
    }
    setpgid(caller, caller);
    tcsetpgrp(ownTerminal, caller);
    if (write(go[1], "g", 1) != 1 || read(ready[0], &byte, 1) != 1) _exit(5);
    tcsetpgrp(ownTerminal, getpgrp());
    const char typed[] = "typed again\n";
    if (write(terminal.master, typed, sizeof typed - 1) != sizeof typed - 1) _exit(6);
    platform::SleepThread(10);
    if (write(go[1], "g", 1) != 1) _exit(5);
    _exit(ExitOfCaller(caller));
  }
  int status = 0;
  waitpid(leader, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "stopped by the terminal, or a step failed";
  EXPECT_EQ(terminal.Unread(), "typed again\n") << "the first line dropped, the second kept";
}

// Points standard output (or error) at a file for the lifetime of the object.
class RedirectedStream {
 public:
  RedirectedStream(int fd, const char* path) : fd_(fd) {
    std::fflush(fd_ == STDOUT_FILENO ? stdout : stderr);
    saved_ = dup(fd_);
    const int target = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(target, fd_);
    close(target);
  }
  ~RedirectedStream() {
    std::fflush(fd_ == STDOUT_FILENO ? stdout : stderr);
    dup2(saved_, fd_);
    close(saved_);
  }
  RedirectedStream(const RedirectedStream&) = delete;
  RedirectedStream& operator=(const RedirectedStream&) = delete;

 private:
  int fd_;
  int saved_;
};

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/printsim-" + name + "-" +
         std::to_string(getpid());
}

// A file or a pipe on standard output sees each line when it is written.
TEST(ConsoleOutputTest, EachLineReachesStandardOutputAtOnce) {
  const std::string path = TempPath("stdout");
  std::string seen;
  {
    const RedirectedStream out(STDOUT_FILENO, path.c_str());
    platform::PlainOutput("%s", "취소");
    platform::LineOutput("%d번", 3);
    seen = ReadBytes(path);
  }
  std::remove(path.c_str());
  EXPECT_EQ(seen, "취소3번\n");
  EXPECT_FALSE(platform::StandardOutputFailed());
}

TEST(ConsoleOutputTest, AFailedWriteIsReportedOnceOnStandardError) {
  const std::string errors = TempPath("stderr");
  {
    const RedirectedStream err(STDERR_FILENO, errors.c_str());
    const RedirectedStream out(STDOUT_FILENO, "/dev/full");
    platform::LineOutput("first");
    platform::LineOutput("second");
    platform::FlushOutput();
  }
  EXPECT_TRUE(platform::StandardOutputFailed());
  EXPECT_EQ(ReadBytes(errors), "printsim: 표준 출력에 쓸 수 없습니다: No space left on device\n");
  std::remove(errors.c_str());
}

}  // namespace

// The POSIX half of the console's input and standard streams.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/standard_output.h"

namespace platform {

bool OpenClosedStandardStreams() {
  // A reader that went away (`| head -1`) is a failure of the write, said
  // once like any other, not a signal that ends the run mid-page with its
  // trace unwritten.
  signal(SIGPIPE, SIG_IGN);
  // Likewise a file grown past the user's size limit (ulimit -f): a write
  // that fails with EFBIG, handled as a full disk is, not a silent end.
  signal(SIGXFSZ, SIG_IGN);
  bool outputOpen = true;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outputOpen = false;
    // open takes the lowest free descriptor, which is `fd`: the ones below
    // it are open by now.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd && opened != -1) close(opened);
  }
  return outputOpen;
}

namespace {

// The terminal's settings at the start, put back at every end; and whether
// its echo is stopped now.
struct termios startTerminal {};
std::atomic<bool> startKept{false};
std::atomic<bool> quieted{false};

bool OwnsTerminalInput() {
  return isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

}  // namespace

void KeepTerminalSettings() {
  if (OwnsTerminalInput() && tcgetattr(STDIN_FILENO, &startTerminal) == 0) startKept.store(true);
}

bool TerminalSettingsKept() { return startKept.load(); }

void RestoreTerminalSettings() {
  quieted.store(false);
  // A process put in the background since may not set the terminal (it
  // would be stopped); whoever holds the terminal now set it last.
  if (startKept.load() && OwnsTerminalInput()) {
    tcsetattr(STDIN_FILENO, TCSANOW, &startTerminal);
  }
}

bool ProgressLineSupported() {
  const char* terminal = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): never set here
  return isatty(STDOUT_FILENO) != 0 && terminal != nullptr && std::strcmp(terminal, "dumb") != 0;
}

std::size_t TerminalColumns() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void QuietTerminalEcho(bool quiet) {
  if (quiet == quieted.load() || !OwnsTerminalInput()) return;
  struct termios settings {};
  if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
  if (quiet) {
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  } else {
    settings.c_lflag |= startKept.load() ? (startTerminal.c_lflag & ECHO) : ECHO;
  }
  // TCSANOW: the keys typed so far stay to be read.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) quieted.store(quiet);
}

namespace {

// Whether standard input is a terminal: -1 not asked yet. A print asks at
// every request, a swept seed ten times: the answer is kept.
std::atomic<int> inputIsTerminal{-1};

}  // namespace

void StandardInputReplaced() { inputIsTerminal.store(-1); }

void DiscardConsoleInput() {
  int terminal = inputIsTerminal.load(std::memory_order_relaxed);
  if (terminal < 0) {
    terminal = isatty(STDIN_FILENO) != 0 ? 1 : 0;
    inputIsTerminal.store(terminal, std::memory_order_relaxed);
  }
  // A process outside the terminal's foreground group that flushes its input
  // is stopped by SIGTTOU: a run started with & would never end.
  if (terminal == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
}

}  // namespace platform

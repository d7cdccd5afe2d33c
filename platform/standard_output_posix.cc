// The POSIX half of the console's input and standard streams.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_output.h"

namespace platform {

bool OpenClosedStandardStreams() {
  // A reader that went away (`| head -1`) is a failure of the write, said
  // once like any other, not a signal that ends the run mid-page with its
  // trace unwritten.
  signal(SIGPIPE, SIG_IGN);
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

void DiscardConsoleInput() {
  // A process outside the terminal's foreground group that flushes its input
  // is stopped by SIGTTOU: a run started with & would never end.
  if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
}

}  // namespace platform

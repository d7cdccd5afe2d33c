// The Windows half of the console's input and standard streams.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>

#include "platform/standard_output.h"

namespace platform {

bool OpenClosedStandardStreams() {
  bool outputOpen = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    if (fd == 1) outputOpen = false;
    const int opened = _open("NUL", _O_RDWR);
    if (opened == -1) continue;
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
  return outputOpen;
}

// The Windows console shows no line redrawn in place here, and echoes what
// its own line editing reads.
bool ProgressLineSupported() { return false; }
void QuietTerminalEcho(bool) {}
std::size_t TerminalColumns() { return 0; }
// The console's modes are the system's to put back when a program ends.
void KeepTerminalSettings() {}
bool TerminalSettingsKept() { return false; }
void RestoreTerminalSettings() {}

namespace {

// Whether standard input is a console: -1 not asked yet.
std::atomic<int> inputIsConsole{-1};

}  // namespace

void StandardInputReplaced() { inputIsConsole.store(-1); }

void DiscardConsoleInput() {
  // Only a console has typed-ahead input; a pipe or a file is left alone.
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  int console = inputIsConsole.load(std::memory_order_relaxed);
  if (console < 0) {
    DWORD mode = 0;
    console = input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) ? 1 : 0;
    inputIsConsole.store(console, std::memory_order_relaxed);
  }
  if (console == 1) FlushConsoleInputBuffer(input);
}

}  // namespace platform

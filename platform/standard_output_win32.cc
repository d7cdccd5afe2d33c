// The Windows half of the console's input and standard streams.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

void DiscardConsoleInput() {
  // Only a console has typed-ahead input; a pipe or a file is left alone.
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
    FlushConsoleInputBuffer(input);
  }
}

}  // namespace platform

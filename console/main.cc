// printsim-console: drives the print service by hand, one command a line.
#include <cstdio>
#include <cstring>

#include "console/session.h"
#include "console/texts.h"
#include "platform/console.h"
#include "platform/line_input.h"
#include "service/print_request.h"

int main(int argc, char** argv) {
  platform::OpenClosedStandardStreams();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(console_texts::kUsage, stdout);
    return 0;
  }
  if (argc > 1) {
    std::fputs(console_texts::kUsage, stderr);
    return 2;
  }
  RunSession(platform::StandardInputIsTerminal());
  // The worker finishes and closes its files before the program ends.
  DrainPrintThreads();
  platform::FlushConsole();
  return platform::ConsoleOutputFailed() ? 1 : 0;
}

// printsim: runs the print service's own test suites, one report line a case.
#include "platform/console.h"
#include "runner/run_tests.h"
#include "service/print_request.h"

int main() {
  platform::OpenClosedStandardStreams();
  const int status = RunTests();
  // Print threads finish their files before the process's state goes away.
  DrainPrintThreads();
  platform::FlushConsole();
  return platform::ConsoleOutputFailed() ? 1 : status;
}

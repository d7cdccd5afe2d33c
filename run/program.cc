/*
 * Brackets a program's run: BeginProgram prepares the process and returns an exit status or -1 to
 * go on, and EndProgram settles the final status.
 */
#include "run/program.h"

#include "platform/interrupt.h"
#include "platform/standard_output.h"
#include "run/run.h"

namespace run {

int BeginProgram(const Program& program) {
  platform::HoldInterrupts();
  platform::KeepTerminalSettings();
  platform::SetProgramName(program.name);
  const bool outputOpen = platform::OpenClosedStandardStreams();
  switch (program.readArguments()) {
    case Asked::kHelp:
      program.printUsage(stdout);
      return 0;
    case Asked::kVersion:
      std::printf("%s %s\n", program.name, PRINTSIM_VERSION);
      return 0;
    case Asked::kWrong:
      return 2;
    case Asked::kRun:
      break;
  }
  // Tested after the arguments, so help still returns 0 and a wrong argument 2.
  if (!outputOpen) {
    platform::ReportClosedStandardOutput();
    return 1;
  }
  return -1;
}

int EndProgram(int status) {
  const bool written = Finish();
  platform::FlushOutput();
  platform::RestoreTerminalSettings();
  // The || binds before the ?:, so either failure replaces status, even a nonzero one.
  return platform::RunFailed() || !written ? 1 : status;
}

}  // namespace run

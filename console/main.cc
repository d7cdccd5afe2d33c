// printsim-console: drives the print service by hand, one command a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/session.h"
#include "console/texts.h"
#include "platform/interrupt.h"
#include "platform/line_input.h"
#include "platform/standard_output.h"
#include "run/run.h"
#include "service/print_request.h"
#include "service/state.h"

namespace {

constexpr char kProgram[] = "printsim-console";
constexpr int kWaitSliceMs = 1000;

void PrintUsage(std::FILE* stream) {
  std::fputs(console_texts::kUsage, stream);
  std::fputs(SessionHelp().c_str(), stream);
  std::fputs(console_texts::kUsageEnd, stream);
}

// A start level: a whole or decimal number, at least 0.
bool ParseLevel(const char* text, double& level) {
  char* end = nullptr;
  level = std::strtod(text, &end);
  return end != text && *end == '\0' && level >= 0 && level <= 1e15;
}

enum class Parsed { kRun, kExit, kWrong };

// What the command line sets: the start levels, and how the run goes.
struct Options {
  Supply start{kStartPaper, kStartInk};
  run::Options run;
};

Parsed ParseArguments(int argc, char** argv, Options& options) {
  switch (run::FindInfoAsked(argc, argv)) {
    case run::InfoAsked::kHelp:
      PrintUsage(stdout);
      return Parsed::kExit;
    case run::InfoAsked::kVersion:
      std::printf("%s %s\n", kProgram, PRINTSIM_VERSION);
      return Parsed::kExit;
    case run::InfoAsked::kNone:
      break;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--paper" || argument == "--ink") {
      double& level = argument == "--paper" ? options.start.paper : options.start.ink;
      const char* value = nullptr;
      if (!run::ReadOptionValue(argc, argv, i, console_texts::kTakesAmount, value)) {
        return Parsed::kWrong;
      }
      if (!ParseLevel(value, level)) {
        run::SayWrongValue(argument.c_str(), value, console_texts::kTakesAmount);
        return Parsed::kWrong;
      }
      continue;
    }
    switch (run::ReadOption(argc, argv, i, options.run)) {
      case run::OptionRead::kTaken:
        continue;
      case run::OptionRead::kWrong:
        return Parsed::kWrong;
      case run::OptionRead::kNotOurs:
        std::fprintf(stderr, console_texts::kBadOption, argument.c_str());
        PrintUsage(stderr);
        return Parsed::kWrong;
    }
  }
  return run::CheckOptions(options.run) ? Parsed::kRun : Parsed::kWrong;
}

// What the session accepted is printed before the program ends, however
// long it takes; Ctrl-C ends the wait as it ends the program, keeping every
// page printed so far.
void WaitForAcceptedJobs() {
  if (WaitForPrintThreads(0)) return;
  platform::FlushOutput();
  std::fputs(console_texts::kWaiting, stderr);
  while (!WaitForPrintThreads(kWaitSliceMs)) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::HoldInterrupts();
  platform::SetProgramName(kProgram);
  const bool outputOpen = platform::OpenClosedStandardStreams();
  Options options;
  switch (ParseArguments(argc, argv, options)) {
    case Parsed::kExit:
      return 0;
    case Parsed::kWrong:
      return 2;
    case Parsed::kRun:
      break;
  }
  if (!outputOpen) {
    platform::ReportClosedStandardOutput();
    return 1;
  }
  SetPrinterLevels(options.start);
  if (!run::Start(kProgram, "console", options.run)) return 1;
  RunSession(platform::StandardInputIsTerminal());
  WaitForAcceptedJobs();
  const bool traced = run::Finish();
  platform::FlushOutput();
  return platform::RunFailed() || !traced ? 1 : 0;
}

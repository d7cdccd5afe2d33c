// printsim-console: drives the print service by hand, one command a line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/session.h"
#include "console/texts.h"
#include "platform/line_input.h"
#include "platform/standard_output.h"
#include "run/program.h"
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

// A start level: a whole or decimal number written in digits, with an
// optional fraction, as an administrator's amount is; no sign, exponent,
// hexadecimal or infinity.
bool ParseLevel(const char* text, double& level) {
  const char* at = text;
  while (*at >= '0' && *at <= '9') ++at;
  if (at == text) return false;
  if (*at == '.') {
    const char* fraction = ++at;
    while (*at >= '0' && *at <= '9') ++at;
    if (at == fraction) return false;
  }
  if (*at != '\0') return false;
  level = std::strtod(text, nullptr);
  return level <= 1e15;
}

// What the command line sets: the start levels, and how the run goes.
struct Options {
  Supply start{kStartPaper, kStartInk};
  run::Options run;
};

run::Asked ReadArguments(int argc, char** argv, Options& options) {
  const run::Asked info = run::FindInfoAsked(argc, argv);
  if (info != run::Asked::kRun) return info;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = run::OptionName(argv[i]);
    if (argument == "--paper" || argument == "--ink") {
      double& level = argument == "--paper" ? options.start.paper : options.start.ink;
      if (!run::NoteGiven(options.run, argument)) return run::Asked::kWrong;
      const char* value = nullptr;
      if (!run::ReadOptionValue(argc, argv, i, console_texts::kTakesAmount, value)) {
        return run::Asked::kWrong;
      }
      if (!ParseLevel(value, level)) {
        run::SayWrongValue(argument.c_str(), value, console_texts::kTakesAmount);
        return run::Asked::kWrong;
      }
      continue;
    }
    switch (run::ReadOption(argc, argv, i, options.run)) {
      case run::OptionRead::kTaken:
        continue;
      case run::OptionRead::kWrong:
        return run::Asked::kWrong;
      case run::OptionRead::kNotOurs:
        std::fprintf(stderr, console_texts::kBadOption, argv[i]);
        PrintUsage(stderr);
        return run::Asked::kWrong;
    }
  }
  return run::CheckOptions(options.run) ? run::Asked::kRun : run::Asked::kWrong;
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
  Options options;
  const int refused =
      run::BeginProgram({kProgram, PrintUsage, [&] { return ReadArguments(argc, argv, options); }});
  if (refused >= 0) return refused;
  SetPrinterLevels(options.start);
  if (!run::Start(kProgram, "console", options.run)) return 1;
  RunSession(platform::StandardInputIsTerminal());
  WaitForAcceptedJobs();
  return run::EndProgram(0);
}

// What both programs take on the command line to run in virtual time and
// to tell their run's story (--virtual-time, --seed, --trace, --timeline),
// and the start and end of such a run: the recording begins with it and is
// written whole at its end, and also when it ends on an interrupt or a
// deadlock, so that an interrupted run keeps its story.
#pragma once

#include <cstdint>
#include <string>

namespace trace {

struct RunOptions {
  bool virtualTime = false;
  std::uint64_t seed = 1;
  bool seedGiven = false;
  std::string trace;     // --trace: where the trace goes; empty for none
  std::string timeline;  // --timeline: where the picture goes
};

/// -h/--help or --version, the first that stands anywhere on the command
/// line: it is answered whatever else is there.
enum class InfoAsked { kNone, kHelp, kVersion };
InfoAsked FindInfoAsked(int argc, char** argv);

enum class OptionRead {
  kNotOurs,  // not one of them: the program's to judge
  kTaken,    // read, with its value; `i` is past it
  kWrong,    // one of them with a missing or wrong value, said on standard error
};

/// Reads argv[i], with its value, when it is one of the run options.
OptionRead ReadRunOption(int argc, char** argv, int& i, RunOptions& options);

/// Reads the value of the option argv[i] into `value` and moves `i` past
/// it; when it is missing, says so on standard error with `takes` (what
/// the option takes) and returns false. A value that starts with "--" is
/// taken for the next option, so it is missing.
bool ReadOptionValue(int argc, char** argv, int& i, const char* takes, const char*& value);
/// Says on standard error that option `option` cannot take `value`, and
/// what it takes.
void SayWrongValue(const char* option, const char* value, const char* takes);

/// Checks the options against each other (a seed needs virtual time; the
/// trace and the picture need two files); false when they clash, said on
/// standard error.
bool CheckRunOptions(const RunOptions& options);

/// Starts virtual time when asked, with the calling thread, named
/// `mainThread`, as its first, then the recording when a trace or a
/// timeline is asked for. Call on the program's first thread before it
/// starts any other.
void StartRun(const std::string& program, const std::string& mainThread, const RunOptions& options);

/// Writes the trace and the timeline once, whether the run ends here or by
/// an interrupt that came meanwhile; false when one could not be written
/// (said on standard error with the reason). True when none was asked for.
/// When an interrupt came, the program ends by it here, its files written.
bool FinishRun();

}  // namespace trace

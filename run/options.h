// What both programs take on the command line to run in virtual time and
// to tell their run's story: --virtual-time, --seed, --trace, --timeline.
// A wrong value is said on standard error with the option, what it got and
// what it takes; -h, --help and --version win wherever they stand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace run {

struct Options {
  bool virtualTime = false;
  std::uint64_t seed = 1;
  bool seedGiven = false;
  std::string trace;               // --trace: where the trace goes; empty for none
  std::string timeline;            // --timeline: where the picture goes
  std::vector<std::string> given;  // the options read so far, each once
};

/// The name of the option argv[i] stands for: itself, or in the form
/// `--name=value`, the part before the `=`.
std::string OptionName(const char* argument);

/// Notes that the option `name` was given; false, said on standard error,
/// when it was given before: a second value would silently win.
bool NoteGiven(Options& options, const std::string& name);

/// What a program's command line asks for.
enum class Asked { kRun, kHelp, kVersion, kWrong };

/// kHelp for -h/--help, kVersion for --version, the first that stands
/// anywhere on the command line: it is answered whatever else is there;
/// kRun when neither does.
Asked FindInfoAsked(int argc, char** argv);

enum class OptionRead {
  kNotOurs,  // not one of them: the program's to judge
  kTaken,    // read, with its value; `i` is past it
  kWrong,    // one of them with a missing or wrong value, said on standard error
};

/// Reads argv[i], with its value, when it is one of the run options.
OptionRead ReadOption(int argc, char** argv, int& i, Options& options);

/// Reads the value of the option argv[i] into `value`: the part after the
/// `=` of `--name=value`, else the next argument, `i` moved past it. When
/// it is missing, says so on standard error with `takes` (what the option
/// takes) and returns false. A next argument that starts with "--" is taken
/// for the next option, so the value is missing.
bool ReadOptionValue(int argc, char** argv, int& i, const char* takes, const char*& value);
/// Says on standard error that option `option` cannot take `value`, and
/// what it takes.
void SayWrongValue(const char* option, const char* value, const char* takes);

/// Checks the options against each other (a seed needs virtual time; the
/// trace and the picture need two files) and against the run (no target is
/// one of the `inputs` the run reads, nor where the program's standard
/// output or error goes); false when they clash, said on standard error.
bool CheckOptions(const Options& options, const std::vector<std::string>& inputs = {});

/// Reads a seed: a whole decimal number, 0 to 2^64 - 1, nothing else.
bool ParseSeed(const char* text, std::uint64_t& seed);

}  // namespace run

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

enum class OptionRead {
  kNotOurs,  // not one of them, or one without its value: the program's to judge
  kTaken,    // read, with its value; `i` is past it
  kBadSeed,  // --seed with a value that is no seed; `i` is on the value
};

/// Reads argv[i], with its value, when it is one of the run options.
OptionRead ReadRunOption(int argc, char** argv, int& i, RunOptions& options);

/// Starts virtual time when asked, with the calling thread, named
/// `mainThread`, as its first, then the recording when a trace or a
/// timeline is asked for. Call on the program's first thread before it
/// starts any other.
void StartRun(const std::string& program, const std::string& mainThread, const RunOptions& options);

/// Writes the trace and the timeline; false when one could not be written
/// (said on standard error with the reason). True when none was asked for.
bool FinishRun();

}  // namespace trace

// The start and the end that both programs share around their run: the
// command line read and answered (help, version, a wrong argument), the
// standard streams checked, and the status the program ends with.
#pragma once

#include <cstdio>
#include <functional>

#include "run/options.h"

namespace run {

/// A program's own: its name, its usage text and how it reads its command
/// line (into options of its own; a wrong argument said on standard error).
struct Program {
  const char* name;
  void (*printUsage)(std::FILE* stream);
  std::function<Asked()> readArguments;
};

/// Begins `program`: the requests to stop held from the start, its name
/// given to its messages, closed standard streams opened, its command line
/// read. A wrong argument is refused before anything runs (status 2), so
/// that no run starts by accident in a folder it would fill; without
/// standard output the transcript, the point of a run, would be lost
/// (status 1). -1 when the run should go on, else the status the program
/// ends with (0 once help or its version was printed).
int BeginProgram(const Program& program);

/// Ends the program's run: its trace and picture written (run::Finish),
/// its output flushed. `status`, unless anything failed on the way (1).
int EndProgram(int status);

}  // namespace run

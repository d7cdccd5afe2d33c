// The programs' --trace and --timeline: records the run from its start and
// writes the trace and the picture whole at its end, and also when it ends
// on an interrupt or a deadlock, so that an interrupted run keeps its story.
#pragma once

#include <string>

namespace trace {

/// Starts recording for a trace at `tracePath` and a timeline at
/// `timelinePath` (either may be empty). Call on the program's first thread,
/// `mainThread` its name, before it starts any other and after virtual
/// time started if it runs.
void StartRunTrace(const std::string& program, const std::string& mainThread,
                   const std::string& tracePath, const std::string& timelinePath);

/// Writes the files; false when one could not be written (said on standard
/// error with the reason). Nothing to do when no recording runs.
bool FinishRunTrace();

}  // namespace trace

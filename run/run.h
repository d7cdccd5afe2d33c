// A run: what starts it and what ends it, for both programs, the sweep and
// the tests. Its clock (the real one, or virtual time chosen by a seed),
// its story (the recorder, streamed to a trace and kept for a picture), and
// its ends: its own, an interrupt's, a deadlock's, each of which writes the
// story whole once and ends the program as it should.
#pragma once

#include <string>

#include "run/options.h"
#include "service/state.h"
#include "sim/virtual_time.h"
#include "trace/recorder.h"

namespace run {

/// Why a trace or a picture could not be written, in the program's words:
/// the system's, or the run's own for platform::kTargetReadByRun.
std::string TargetErrorText(int error);

/// Starts the clock: the printer's levels are read first (in a simulation
/// a lock is a scheduling point, and a run that reads them inside would
/// take another interleaving), then virtual time with `simulated` when it is
/// not null, a deadlock then said under the program's name and ended with
/// its story written. The levels as the run starts.
Supply StartClock(const sim::VirtualTimeOptions* simulated);

/// What a recording of this run says of it: `program`, and the virtual
/// time it runs on, if any, with its seed. Call once the clock started.
trace::RunDescription DescribeRun(const std::string& program);

/// Makes `recorder` the service's watcher, its lines starting at `levels`
/// and an empty queue.
void BeginRecording(trace::Recorder& recorder, const Supply& levels);

/// Starts the program's run as `options` ask, with the calling thread,
/// named `mainThread`, as its first: the clock, then the recording when a
/// trace or a timeline is asked for, written at the end or on an interrupt.
/// Call on the program's first thread before it starts any other. False,
/// said on standard error, when a target cannot be written (the user may
/// not write it, its folder is missing): the run should not start.
bool Start(const std::string& program, const std::string& mainThread, const Options& options);

/// Writes the trace and the timeline once, whether the run ends here or by
/// an interrupt that came meanwhile; false when one could not be written
/// (said on standard error with the reason). True when none was asked for.
/// When an interrupt came, the program ends by it here, its files written.
bool Finish();

}  // namespace run

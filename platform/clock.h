// The program's clock for timelines: how far a run has gone, never the
// calendar (env.h reads that).
#pragma once

namespace platform {

/// Microseconds since the program's clock started: the simulated clock's
/// while a simulation runs, otherwise a clock that never goes back, from
/// its first reading.
long long ElapsedMicros();

}  // namespace platform

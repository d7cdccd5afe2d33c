// The local time as the service reads it, for output names, page stamps
// and the recharge log: a clock that cannot be read is said, never taken
// for the year 1900.
#pragma once

#include <ctime>
#include <string>

/// Sets `local` to the local time now; false, with `error` the system's
/// text for why, when the clock cannot be read.
bool ReadClock(std::tm& local, std::string& error);

/// The same, a failure said on standard error under the clock's name.
bool ReadClockOrSay(std::tm& local);

/*
 * Reads the local time through the platform layer and turns a failure into text, which one variant
 * also reports.
 */
#include "service/clock.h"

#include <cerrno>

#include "platform/env.h"
#include "platform/standard_output.h"

namespace {

// The subject of a clock's failure on standard error.
constexpr char kClockSubject[] = "시계";

}  // namespace

bool ReadClock(std::tm& local, std::string& error) {
  // Cleared so an older error is not blamed; if none is set, EINVAL stands in.
  errno = 0;
  if (platform::ReadLocalTime(local)) return true;
  error = platform::ErrorText(errno != 0 ? errno : EINVAL);
  return false;
}

bool ReadClockOrSay(std::tm& local) {
  std::string error;
  if (ReadClock(local, error)) return true;
  platform::ReportFailure(kClockSubject, error);
  return false;
}

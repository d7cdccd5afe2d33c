// The printer: PrintJobs prints queued jobs one after another into new output
// files named after the local time, cutting lines to 30 bytes, stamping every
// page, consuming paper and ink, and pausing a second between pages. Owns the
// output file name and the page stamp formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "service/state.h"

/// Prints queued jobs until the queue is empty. Runs on the print thread that
/// became the worker; ends the worker when done.
void PrintJobs();

/// True when `need` is at most the whole units of ink in `levels`.
bool InkEnough(std::int64_t need, const Supply& levels);
/// True when `need` is at most the whole sheets of paper in `levels`.
bool PaperEnough(std::int64_t need, const Supply& levels);

/// "YYYYMMDDhhmmss.txt" of `t`; a `suffix` above 0 gives "YYYYMMDDhhmmss-N.txt".
std::string OutputFileName(const std::tm& t, int suffix = 0);
/// "YYYY-MM-DD hh:mm:ss" of `t`.
std::string PageStamp(const std::tm& t);

// For testing.

/// Runs the worker on the calling thread over the jobs already queued, as a
/// print thread that finds no worker does. Requires: no worker running.
void PrintQueuedJobsForTesting();

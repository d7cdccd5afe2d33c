// The printer: PrintJobs prints queued jobs one after another into new output
// files named after the local time, cutting lines to 30 bytes, stamping every
// page, consuming paper and ink, and pausing a second between pages. Owns the
// output file name and the page stamp formats.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

/// Prints queued jobs until the queue is empty. Runs on the print thread that
/// set `workerRunning`; clears it, `printing` and STOP_SIGNAL when done.
void PrintJobs();

/// "YYYYMMDDhhmmss.txt" of `t`; a `suffix` above 0 gives "YYYYMMDDhhmmss-N.txt".
std::string OutputFileName(const std::tm& t, int suffix = 0);
/// "YYYY-MM-DD hh:mm:ss" of `t`.
std::string PageStamp(const std::tm& t);

/// Creates a new output file under the first name for `t` that no file holds
/// yet, and sets `name` to it; never replaces a file. Null when none can be
/// created.
std::FILE* CreateOutputFile(const std::tm& t, std::string& name);

extern const char kNoFileMessage[];
extern const char kInkShortMessage[];
extern const char kPaperShortMessage[];
extern const char kInkAndPaperShortMessage[];

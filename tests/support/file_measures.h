// The measures of a named file, as the print path takes them: opened as
// the printer opens its inputs, then measured in one pass. What the tests
// and fuzzers hold the printer's own measures of an open stream to.
#pragma once

#include <cstdint>

/// Ink units the file needs; -1 when it cannot be read.
std::int64_t CountInk(const char* path);
/// Lines of the file; -1 when it cannot be read.
std::int64_t CountLines(const char* path);
/// Pages of the file, 10 lines each, the last one possibly partial; -1 when
/// it cannot be read.
std::int64_t CountPages(const char* path);

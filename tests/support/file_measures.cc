/*
 * Opens a named file, measures it and returns one of the measures, or -1 on failure. Each count
 * opens and reads the file anew, so asking for all three makes three passes.
 */
#include "tests/support/file_measures.h"

#include <cstdio>

#include "platform/file.h"
#include "text/measures.h"

namespace {

// The measures of the file at `path`; false when it cannot be read.
bool MeasureFile(const char* path, TextMeasures& measures) {
  std::FILE* file = platform::OpenRegularFile(path);
  if (file == nullptr) return false;
  const bool measured = MeasureStream(file, measures);
  // Runs whether or not the measuring worked, so the stream is closed on both paths.
  std::fclose(file);
  return measured;
}

}  // namespace

std::int64_t CountInk(const char* path) {
  TextMeasures measures;
  return MeasureFile(path, measures) ? measures.ink : -1;
}

std::int64_t CountLines(const char* path) {
  TextMeasures measures;
  return MeasureFile(path, measures) ? measures.lines : -1;
}

std::int64_t CountPages(const char* path) {
  TextMeasures measures;
  return MeasureFile(path, measures) ? measures.pages : -1;
}

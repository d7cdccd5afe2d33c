#include "runner/report.h"

#include "platform/standard_output.h"

void PrintCaseId(const char* suite, int number, const char* after) {
  // One pass of the format, into the line's own buffer: a report line is
  // made thousands of times a second by a sweep.
  platform::PlainOutput("QUARV_ZUV_%s_%03d%s", suite, number, after);
}

void ReportVerdict(const char* suite, int number, Verdict verdict) {
  char after[] = " : ?\n";
  after[3] = verdict;
  PrintCaseId(suite, number, after);
}

/*
 * Builds case IDs and prints verdict lines; case 7 of suite "2.1" becomes QUARV_ZUV_2.1_007. A
 * longer ID is cut at 49 bytes.
 */
#include "runner/report.h"

#include <cstdio>

#include "platform/standard_output.h"

std::string CaseId(const char* suite, int number) {
  char id[50];  // the width of an ID table entry
  std::snprintf(id, sizeof id, "QUARV_ZUV_%s_%03d", suite, number);
  return id;
}

void ReportVerdict(const char* suite, int number, Verdict verdict) {
  platform::PlainOutput("%s : %c\n", CaseId(suite, number).c_str(), verdict);
}

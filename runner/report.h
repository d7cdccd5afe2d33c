// Case IDs and report lines of the runner's suites.
#pragma once

#include <string>

/// One probe's answer: 'T' or 'F'.
using Verdict = char;
constexpr Verdict kPass = 'T';
constexpr Verdict kFail = 'F';

/// "QUARV_ZUV_<suite>_<case>", the case number in three digits.
std::string CaseId(const char* suite, int number);

/// Prints the report line of a probe case: its ID, " : " and the verdict.
void ReportVerdict(const char* suite, int number, Verdict verdict);

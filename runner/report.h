// Case IDs and report lines of the runner's suites.
#pragma once

/// One probe's answer: 'T' or 'F'.
using Verdict = char;
constexpr Verdict kPass = 'T';
constexpr Verdict kFail = 'F';

/// Prints a case's ID, "QUARV_ZUV_<suite>_<case>" with the case number in
/// three digits, and `after` it, as one plain output.
void PrintCaseId(const char* suite, int number, const char* after);

/// Prints the report line of a probe case: its ID, " : " and the verdict.
void ReportVerdict(const char* suite, int number, Verdict verdict);

#include "runner/print_suites.h"

#include <algorithm>
#include <string>

#include "platform/standard_output.h"
#include "runner/report.h"
#include "service/print_request.h"
#include "service/state.h"

using platform::PlainOutput;

// The four test condition flags, named as the suites' case tables name them.
char cond[4] = {'F', 'F', 'F', 'F'};

namespace {

constexpr char kExecutedLine[] = "Print(UserName, FileName) 실행      STOP_SIGNAL = %d\n";
constexpr char kNotExecutedLine[] = "Print(UserName, FileName) 실행되지 않음    STOP_SIGNAL = %d\n";

struct ControlCase {
  const char* user;  // nullptr keeps the current request
  const char* file;
};

constexpr ControlCase kControlCases[] = {
    {"userA", "abc.txt"}, {"userD", "abc.txt"}, {"abc.txt", "userA"},   {nullptr, nullptr},
    {"userD", "abc.txt"}, {"userH", "nts.txt"}, {"qorvan", "asdf.txt"}, {"!!!!!", "abc.txt"},
};

constexpr const char* kStopCases[] = {"TTTF", "FTTF", "TFTF", "TTFF", "TTTT", "FFFF", "13TF"};

// Submits the current request as the runner's callers do: Print with the
// same two strings.
void PrintCurrentRequest() {
  const PrintRequest request = CurrentRequest();
  Print(request.user.c_str(), request.file.c_str());
}

bool SubmitPattern() {
  return cond[0] == 'T' && cond[1] == 'T' && cond[2] == 'T' && cond[3] == 'F';
}

// The script shared by the stop and print suites.
void RunConditionScript(const char* banner, const char* suite) {
  PlainOutput("\n");
  PlainOutput("\n");
  PlainOutput("%s", banner);
  int number = 0;
  for (const char* pattern : kStopCases) {
    for (int i = 0; i < 4; ++i) cond[i] = pattern[i];
    PrintCaseId(suite, number++, " \n");
    // Each line shows the value just set: read back, it may already have
    // been cleared by a worker that the stop ended.
    if (SubmitPattern()) {
      constexpr unsigned char kRun = 0;
      SetStopSignal(kRun);
      PlainOutput(kExecutedLine, kRun);
      SetCurrentRequest("userA", "abc.txt");
      PrintCurrentRequest();
    } else {
      constexpr unsigned char kStop = 1;
      SetStopSignal(kStop);
      PlainOutput(kNotExecutedLine, kStop);
    }
  }
}

}  // namespace

void PrintControlUnitTest() {
  PlainOutput("=====PRINT_CONTROL_UNIT_TEST=====\n");
  int number = 0;
  for (const ControlCase& test : kControlCases) {
    PrintCaseId("2.2", number++, "\n");
    if (test.user != nullptr) SetCurrentRequest(test.user, test.file);
    PrintCurrentRequest();
  }
}

std::vector<std::string> PrintSuiteFiles() {
  std::vector<std::string> files = {"abc.txt"};
  for (const ControlCase& test : kControlCases) {
    if (test.file != nullptr && std::find(files.begin(), files.end(), test.file) == files.end()) {
      files.emplace_back(test.file);
    }
  }
  return files;
}

void StopUnitTest() { RunConditionScript("=====STOP_UNIT_TEST=====\n", "2.7"); }

void PrintUnitTest() { RunConditionScript("=====PRINT_UNIT_TEST=====\n", "2.8"); }

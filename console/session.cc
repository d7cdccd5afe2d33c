#include "console/session.h"

#include <sstream>
#include <string>
#include <vector>

#include "console/texts.h"
#include "platform/console.h"
#include "platform/line_input.h"
#include "service/admin.h"
#include "service/print_request.h"
#include "service/state.h"

using platform::PlainOutput;

namespace {

constexpr int kMaxLineBytes = 255;  // longer lines are refused, never cut

// The registry's storage, as the runner has it: 100 rows, the first three
// holding userA, userB and userC. Lives as long as the program.
char registryRows[kMaxUsers][kUserNameSize] = {"userA", "userB", "userC"};

void SetUpRegistry() {
  for (int i = 0; i < kMaxUsers; ++i) Service().UserList[i] = registryRows[i];
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

void PrintFile(const std::vector<std::string>& words) {
  if (words.size() != 3) {
    PlainOutput("%s", console_texts::kPrintUsage);
    return;
  }
  SetCurrentRequest(words[1].c_str(), words[2].c_str());
  Print(words[1].c_str(), words[2].c_str());
}

void ShowStatus() {
  PrintStatus();
  const PrinterSnapshot snapshot = ReadPrinterSnapshot();
  PlainOutput(console_texts::kLevels, snapshot.supply.paper, snapshot.supply.ink);
  if (snapshot.queue.empty()) {
    PlainOutput("%s", console_texts::kQueueEmpty);
  } else {
    PlainOutput(console_texts::kQueueHeader, static_cast<int>(snapshot.queue.size()));
    int place = 1;
    for (const PrintRequest& job : snapshot.queue) {
      PlainOutput(console_texts::kQueueEntry, place++, job.user.c_str(), job.file.c_str());
    }
  }
  if (!snapshot.jobFile.empty()) {
    PlainOutput(console_texts::kJobProgress, snapshot.jobFile.c_str(),
                static_cast<long long>(snapshot.jobPages),
                static_cast<long long>(snapshot.jobPage));
  }
}

// Runs one command line; false when it ends the session.
bool RunCommand(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return true;
  const std::string& command = words.size() == 1 ? words[0] : std::string();
  if (words[0] == "print") {
    PrintFile(words);
  } else if (command == "stop") {
    Print("stop", "print");
  } else if (command == "cancel") {
    Print("return", "main");
  } else if (command == "status") {
    ShowStatus();
  } else if (command == "help") {
    PlainOutput("%s", console_texts::kHelp);
  } else {
    return AdminCommand(line.c_str(), Service().UserList, PrinterSupplyRecord(),
                        Service().userCount) != 0;
  }
  return true;
}

}  // namespace

void RunSession(bool interactive) {
  SetUpRegistry();
  if (interactive) PlainOutput("%s", console_texts::kGreeting);
  const char* prompt = interactive ? console_texts::kPrompt : nullptr;
  std::string line;
  for (;;) {
    const platform::LineRead read = platform::ReadInputLine(prompt, kMaxLineBytes, line);
    if (read == platform::LineRead::kEnd) return;
    if (read == platform::LineRead::kTooLong) {
      PlainOutput(console_texts::kLineTooLong, kMaxLineBytes);
      continue;
    }
    if (!RunCommand(line)) return;
  }
}

#include "console/session.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "console/texts.h"
#include "platform/line_input.h"
#include "platform/standard_output.h"
#include "service/admin.h"
#include "service/print_request.h"
#include "service/recharge.h"
#include "service/registry.h"
#include "service/state.h"

using platform::PlainOutput;

namespace {

constexpr int kMaxLineBytes = 255;  // longer lines are refused, never cut

// The registry's storage, set up as the runner sets up its own. Lives as
// long as the program.
RegistryRows registryRows;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kBlanks[] = " \t";

std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The start of the word after the one at or after `from`; npos when there
// is none.
size_t NextWordStart(const std::string& line, size_t from) {
  const size_t wordStart = line.find_first_not_of(kBlanks, from);
  const size_t wordEnd = line.find_first_of(kBlanks, wordStart);
  return wordEnd == std::string::npos ? wordEnd : line.find_first_not_of(kBlanks, wordEnd);
}

// "print USER FILE": the file is the rest of the line after the user, so
// that a name may hold spaces; blanks around it are not part of it.
void PrintFile(const std::string& line) {
  const size_t userStart = NextWordStart(line, 0);
  const size_t fileStart =
      userStart == std::string::npos ? userStart : NextWordStart(line, userStart);
  if (fileStart == std::string::npos) {
    PlainOutput("%s", console_texts::kPrintUsage);
    return;
  }
  const std::string user =
      line.substr(userStart, line.find_first_of(kBlanks, userStart) - userStart);
  const std::string file = line.substr(fileStart, line.find_last_not_of(kBlanks) + 1 - fileStart);
  SetCurrentRequest(user.c_str(), file.c_str());
  Print(user.c_str(), file.c_str(), TypedInput::kKeep);
}

// "Admin Reg " with no id would register an empty name, which can never
// print and shows as a blank line.
bool IsRegistrationWithoutId(const std::string& line) {
  const std::string prefix = kRegisterPrefix;
  return line.compare(0, prefix.size(), prefix) == 0 &&
         line.find_first_not_of(kBlanks, prefix.size()) == std::string::npos;
}

// One reading of the printer for the whole display, so that its lines never
// mix two moments.
void ShowStatus() {
  const PrinterSnapshot snapshot = ReadPrinterSnapshot();
  PrintStatusOf(snapshot);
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

// A recharge's progress on the terminal's last line, as it goes.
void ShowRechargeStep(const RechargeProgress& progress) {
  if (progress.done) {
    platform::ClearProgressLine();
    return;
  }
  char line[256];
  std::snprintf(line, sizeof line, console_texts::kRechargeProgress,
                static_cast<int>(progress.added.paper), static_cast<int>(progress.wanted.paper),
                static_cast<int>(progress.added.ink), static_cast<int>(progress.wanted.ink),
                (progress.msLeft + 999) / 1000);
  platform::ShowProgressLine(line);
}

void ShowHelp(const std::string&);

// The console's own commands, each with its line of the help. The service's
// keywords (`stop print`, `return main`) are what stop and cancel send.
struct Command {
  const char* word;
  bool takesArguments;  // the rest of the line is the command's; else the word stands alone
  void (*run)(const std::string& line);
  const char* help;
};
const Command kCommands[] = {
    {"print", true, PrintFile, console_texts::kHelpPrint},
    {"stop", false, [](const std::string&) { Print("stop", "print", TypedInput::kKeep); },
     console_texts::kHelpStop},
    {"cancel", false, [](const std::string&) { Print("return", "main", TypedInput::kKeep); },
     console_texts::kHelpCancel},
    {"status", false, [](const std::string&) { ShowStatus(); }, console_texts::kHelpStatus},
    {"help", false, ShowHelp, console_texts::kHelpHelp},
};

void ShowHelp(const std::string&) { PlainOutput("%s", SessionHelp().c_str()); }

// Runs one command line; false when it ends the session.
bool RunCommand(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return true;
  for (const Command& command : kCommands) {
    if (words[0] == command.word && (command.takesArguments || words.size() == 1)) {
      command.run(line);
      return true;
    }
  }
  if (IsRegistrationWithoutId(line)) {
    PlainOutput("%s", console_texts::kEmptyId);
    return true;
  }
  return AdminCommand(line.c_str(), Service().UserList, SupplyTarget::Printer(),
                      Service().userCount) != 0;
}

}  // namespace

std::string SessionHelp() {
  std::string help = console_texts::kHelpHead;
  for (const Command& command : kCommands) help += command.help;
  return help + console_texts::kHelpAdmin;
}

void RunSession(bool interactive) {
  SetUpStartRegistry(registryRows);
  // Only a person at a terminal watches it; a script's transcript stays
  // byte for byte what it was.
  if (interactive && platform::ProgressLineSupported()) ShowRechargeProgress(ShowRechargeStep);
  if (interactive) PlainOutput("%s", console_texts::kGreeting);
  const char* prompt = interactive ? console_texts::kPrompt : nullptr;
  std::string line;
  for (bool first = true;; first = false) {
    const platform::LineRead read = platform::ReadInputLine(prompt, kMaxLineBytes, line);
    if (read == platform::LineRead::kEnd || read == platform::LineRead::kFailed) return;
    if (read == platform::LineRead::kTooLong) {
      PlainOutput(console_texts::kLineTooLong, kMaxLineBytes);
      continue;
    }
    // The service takes its words as C strings: a NUL would cut the
    // command short where the user meant more.
    if (line.find('\0') != std::string::npos) {
      PlainOutput("%s", console_texts::kLineHasNul);
      continue;
    }
    // A script saved by an editor that marks UTF-8 starts with its mark.
    if (first && line.compare(0, 3, kByteOrderMark) == 0) line.erase(0, 3);
    const bool goOn = RunCommand(line);
    // Some of the service's answers do not end their line; the next
    // command's output starts on a line of its own.
    platform::EndLine();
    if (!goOn) return;
  }
}

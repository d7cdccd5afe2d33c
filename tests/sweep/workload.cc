/*
 * Turns a seed into a random workload for the print service, runs it, and checks what happened
 * against the model. DrawWorkload makes every choice from one seeded dice, so the order of draws
 * is part of what a seed means. RunWorkload then sets up files, users and levels, and plays each
 * program through RunProgram and Give, on the calling thread or on one thread per runner, with the
 * calls noted in a shared History. Once the print threads are done, Explain searches for an order
 * of the commands that the model agrees with, and EndProblems judges each end state it is given.
 */
#include "tests/sweep/workload.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/standard_output.h"
#include "platform/thread.h"
#include "service/admin.h"
#include "service/print_request.h"
#include "service/recharge.h"
#include "service/state.h"
#include "sim/testing/memory_files.h"
#include "tests/support/print_form.h"
#include "tests/sweep/history.h"
#include "tests/sweep/plan.h"
#include "tests/sweep/scenario.h"

namespace {

// The states a seed's search may meet before it gives up: a hundred times
// what the longest workloads need.
constexpr std::uint64_t kSearchBound = 2000000;

// The workload's own draws, apart from the scheduler's and the faults'.
constexpr std::uint64_t kWorkloadSalt = 0x776f726b6c6f6164ULL;

// Numbers its lines from 1 and ends each with a newline: Lines(10, "ten") runs from "ten 1" to
// "ten 10".
std::string Lines(int count, const char* what) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::string(what) + " " + std::to_string(i) + "\n";
  return text;
}

// The files a seed draws from: every kind of text the rules treat apart.
std::vector<model::File> Catalogue() {
  std::string widths;
  for (const int width : {29, 30, 31, 45}) {
    // Starts as "w29 " and is padded to exactly the width, with a space wherever the length so far
    // is a multiple of 5. The 31 line therefore ends in a space, put there at length 30, while the
    // 29, 30 and 45 lines end in x.
    std::string line = "w" + std::to_string(width) + " ";
    while (line.size() < static_cast<std::size_t>(width)) line += line.size() % 5 == 0 ? ' ' : 'x';
    widths += line + "\n";
  }
  std::string korean;
  // The 41 below counts one byte for the letter and two for each of the twenty syllables, as in a
  // two-byte encoding; in UTF-8 the line takes 61. The letter in front puts two-byte syllables at
  // odd offsets, so a cut at an even count splits one.
  for (int i = 0; i < 3; ++i) {
    korean += "a";
    for (int s = 0; s < 20; ++s) korean += "가";  // 41 bytes: cut inside the fifteenth
    korean += "\n";
  }
  return {
      {"empty.txt", ""},
      {"one.txt", "one line\n"},
      {"ten.txt", Lines(10, "ten")},
      {"twelve.txt", Lines(12, "twelve")},
      {"twenty.txt", Lines(20, "twenty")},
      {"long.txt", Lines(25, "long")},
      {"sixty.txt", Lines(60, "sixty")},
      {"widths.txt", widths},
      {"korean.txt", korean},
      {"nonl.txt", "a line\nno final newline"},
      {"spaces.txt", "a b c d\n   \n\t tab\n"},
      {"main", "a file named main\n"},
      {"print", "a file named print\n"},
  };
}

// The first three must stay the names DrawWorkload registers, in the first three places: DrawPrint
// and the burst prints pick a registered user with Below(3).
const char* const kUsers[] = {"userA",  "userB", "userC", "userD", "ninebytes", "유저",
                              "return", "stop",  "print", "main",  ""};
// Wider than the catalogue on purpose: missing.txt, stop and return are not in it, so requests
// also name files that do not exist.
const char* const kFiles[] = {"empty.txt",  "one.txt",   "ten.txt",    "twelve.txt",  "twenty.txt",
                              "long.txt",   "sixty.txt", "widths.txt", "korean.txt",  "nonl.txt",
                              "spaces.txt", "main",      "print",      "missing.txt", "locked.txt",
                              "stop",       "return"};
// Valid commands sit beside near misses, such as a trailing or doubled space, no spaces, or an
// empty name. Drawn only when there is a single runner.
const char* const kRegistryCommands[] = {"Admin Show UserList",
                                         "Admin Show UserList ",
                                         "AdminShowUserList",
                                         "Admin Reg userD",
                                         "Admin Reg ninebytes",
                                         "Admin Reg tenbytesid",
                                         "Admin Reg userA",
                                         "Admin Reg 유저",
                                         "Admin Reg ",
                                         "Admin Del userB",
                                         "Admin Del nobody",
                                         "Admin Del  userA",
                                         "Admin Del userD",
                                         "Admin Del ",
                                         "6",
                                         "5"};
const char* const kSupplyCommands[] = {
    "Admin A4 5",    "Admin A4 100",  "Admin A4 abc",   "Admin A4 12345", "Admin A4 -1",
    "Admin A4 1.5",  "Admin A4 0",    "Admin ink 250",  "Admin ink 3000", "Admin ink 99999",
    "Admin ink 3e9", "Admin ink 1e2", "Admin ink 0.01", "Admin A4  7",    "Admin A4 2e1"};

// For a print, the command's text field carries the user.
model::Command PrintCommand(const std::string& user, const std::string& file) {
  return {model::Command::Kind::kPrint, user, file};
}

model::Command Admin(const std::string& line) { return {model::Command::Kind::kAdmin, line, ""}; }

model::Command Status() { return {model::Command::Kind::kStatus, "", ""}; }

// One print request: a user's, the stop, the cancel, or a word that looks
// like them in one field only.
model::Command DrawPrint(SeedDice& dice) {
  // Drawn before the switch, so a file is drawn even for the cases that do not use it. Moving it
  // into the cases would change what every seed produces.
  const std::string file = dice.Of(kFiles);
  switch (dice.Below(10)) {
    case 0:
      return PrintCommand("stop", "print");
    case 1:
      return PrintCommand("return", "main");
    case 2:
      return PrintCommand(dice.OneIn(2) ? "return" : "stop", file);
    case 3:
      return PrintCommand(dice.Of(kUsers), dice.OneIn(2) ? "main" : "print");
    default:
      // Six rolls in ten land here. Three quarters of those take one of the first three users, so
      // most requests here come from a name registered at the start; the rest draw from the whole
      // list.
      return PrintCommand(dice.Below(4) == 0 ? dice.Of(kUsers) : kUsers[dice.Below(3)], file);
  }
}

}  // namespace

// `kept` must be sorted, because it is looked up by binary search. It filters commands after they
// are drawn and does not touch the dice, so command 5 of a seed is the same command whether or not
// 1 to 4 are kept.
Workload DrawWorkload(std::uint64_t seed, const std::vector<std::size_t>& kept) {
  SeedDice dice(seed, kWorkloadSalt);
  Workload workload;
  const char* const kMixes[] = {"prints", "admin", "mixed", "short", "burst"};
  workload.mix = dice.Of(kMixes);
  const bool burst = workload.mix == "burst";
  const bool prints = workload.mix != "admin";
  const bool admin = workload.mix != "prints" && !burst;
  // The admin mix has one runner and spends no draw here. Other mixes get one runner two times in
  // three, otherwise two or three; burst then overrides the result with three, after the draws are
  // made.
  std::size_t runners = workload.mix == "admin" || !dice.OneIn(3) ? 1 : 2 + dice.Below(2);
  if (burst) runners = 3;
  workload.users = {"userA", "userB", "userC"};
  if (dice.OneIn(8)) {
    // A full registry: a registration finds no row left.
    for (int i = 3; i < kMaxUsers; ++i) workload.users.push_back("u" + std::to_string(i));
  }
  if (workload.mix == "short") {
    // Paper from 0 to 3 and ink from 0 to 299, so supplies can run out within a few prints.
    workload.paper = static_cast<double>(dice.Below(4));
    workload.ink = static_cast<double>(dice.Below(300));
  } else if (admin && dice.OneIn(2)) {
    // Half of the admin and mixed seeds start at 60 to 99 sheets and 2000 to 2999 ink. The
    // remaining seeds keep the defaults of the struct.
    workload.paper = static_cast<double>(60 + dice.Below(40));
    workload.ink = static_cast<double>(2000 + dice.Below(1000));
  }
  for (model::File& file : Catalogue()) {
    // Each file is left out one time in six, so a request can also name a catalogue file that this
    // seed lacks.
    if (!dice.OneIn(6)) workload.files.push_back(std::move(file));
  }
  if (sim::MemoryFilesSupported())
    workload.files.push_back({"locked.txt", "secret\n", true, EACCES});
  workload.programs.resize(runners);
  // Counts turns of the main loop, not commands: a print may add a status after it, the opening
  // cut comes on top, and `kept` may drop some.
  const std::size_t count = burst ? 9 + dice.Below(10) : 3 + dice.Below(16);
  std::string printed;    // the file the last print asked for
  std::size_t drawn = 0;  // commands drawn so far, given or not
  // Every drawn command must pass through here, since its place is counted before the filter. With
  // `kept` holding 2 and 5, the second and fifth commands go in and `commands` ends at 2.
  auto add = [&](std::size_t runner, const model::Command& command) {
    ++drawn;
    if (!kept.empty() && !std::binary_search(kept.begin(), kept.end(), drawn)) return;
    workload.programs[runner].push_back(command);
    ++workload.commands;
  };
  if (runners > 1 && prints && !workload.files.empty() && dice.OneIn(3)) {
    // A file cut while the worker takes it up: the cut may land between
    // its measure and its print, which prints what was measured.
    const model::File& file = workload.files[dice.Below(workload.files.size())];
    add(0, PrintCommand("userA", file.name));
    // Each look first takes the lock, a point where the worker may go on.
    for (std::size_t looks = dice.Below(6); looks > 0; --looks) add(1, Status());
    add(1, {model::Command::Kind::kCut, "", file.name,
            file.bytes.empty() ? 0 : dice.Below(file.bytes.size())});
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t runner = dice.Below(runners);
    // One roll is compared with running sums of the shares. In the mixed mix, below 45 is a print,
    // 45 to 69 administration, 70 to 84 status and 85 up a cut. In burst and admin the shares
    // already reach 100, so this loop draws no cuts for them.
    const std::size_t roll = dice.Below(100);
    // Each mix's shares of prints, administration, status and cuts.
    const std::size_t printShare = burst ? 85 : !admin ? 70 : !prints ? 0 : 45;
    const std::size_t adminShare = !admin ? 0 : !prints ? 85 : 25;
    const std::size_t statusShare = 15;
    if (roll < printShare) {
      model::Command print =
          burst && dice.Below(10) < 7
              ? PrintCommand(kUsers[dice.Below(3)], dice.OneIn(2) ? "sixty.txt" : "long.txt")
              : DrawPrint(dice);
      // Remembered even if `kept` drops the print. Otherwise the cut below would spend different
      // draws in a shortened run and the later commands would change.
      printed = print.file;
      add(runner, print);
      // A look at the printer as its job goes on.
      if (dice.OneIn(3)) add(runner, Status());
    } else if (roll < printShare + adminShare) {
      // The registry belongs to one runner: only a lone one changes it;
      // and one runner recharges, so that no two recharges pass one check.
      if (runner != 0) {
        // An administration roll on any other runner becomes a status, so the roll still yields
        // one command.
        add(runner, Status());
      } else if (runners == 1 && dice.OneIn(2)) {
        add(runner, Admin(dice.Of(kRegistryCommands)));
      } else {
        add(runner, Admin(dice.Of(kSupplyCommands)));
      }
    } else if (roll < printShare + adminShare + statusShare || workload.files.empty()) {
      // Also takes the rolls meant for cuts when the seed has no files, which keeps Below from
      // being asked to draw from zero.
      add(runner, Status());
    } else {
      // A file cut as it waits or prints, most often the one asked for last.
      const model::File* file = &workload.files[dice.Below(workload.files.size())];
      for (const model::File& candidate : workload.files) {
        // If the last file asked for is among this seed's files, it replaces the random pick half
        // the time. Before the first print `printed` is empty and matches no name.
        if (candidate.name == printed && dice.OneIn(2)) file = &candidate;
      }
      // The length is drawn below the file's original size, so a cut of a non-empty file removes
      // at least one byte at first.
      add(runner, {model::Command::Kind::kCut, "", file->name,
                   file->bytes.empty() ? 0 : dice.Below(file->bytes.size())});
    }
  }
  return workload;
}

namespace {

// The console's status display, as `status` shows it.
void ShowStatus() {
  // One snapshot feeds the whole display, so supply, queue and current job are shown as that
  // single read returned them.
  const PrinterSnapshot snapshot = ReadPrinterSnapshot();
  PrintStatusOf(snapshot);
  platform::PlainOutput("종이: %f장, 잉크: %f\n", snapshot.supply.paper, snapshot.supply.ink);
  if (snapshot.queue.empty()) {
    platform::PlainOutput("대기열: 비어 있음\n");
  } else {
    platform::PlainOutput("대기열: %d건\n", static_cast<int>(snapshot.queue.size()));
    int place = 1;
    for (const PrintRequest& job : snapshot.queue) {
      platform::PlainOutput("  %d. %s %s\n", place++, job.user.c_str(), job.file.c_str());
    }
  }
  if (!snapshot.jobFile.empty()) {
    // The wording puts the total first, "of N pages, page M", hence jobPages before jobPage.
    platform::PlainOutput("인쇄 중: %s (%lld쪽 중 %lld쪽)\n", snapshot.jobFile.c_str(),
                          static_cast<long long>(snapshot.jobPages),
                          static_cast<long long>(snapshot.jobPage));
  }
}

void Give(const model::Command& command, const std::string& folder) {
  switch (command.kind) {
    case model::Command::Kind::kAdmin:
      AdminCommand(command.text.c_str(), Service().UserList, SupplyTarget::Printer(),
                   Service().userCount);
      break;
    case model::Command::Kind::kPrint:
      SetCurrentRequest(command.text.c_str(), command.file.c_str());
      Print(command.text.c_str(), command.file.c_str(), TypedInput::kKeep);
      break;
    case model::Command::Kind::kStatus:
      ShowStatus();
      break;
    case model::Command::Kind::kCut: {
      std::string bytes;
      const std::string path = folder + "/" + command.file;
      // Compares with the bytes there now, since an earlier cut may have shortened the file. After
      // a cut to 3, a cut to 8 leaves it alone, as does a failed read.
      if (sim::ReadFileForTesting(path, bytes) && command.cutTo < bytes.size()) {
        sim::WriteFileForTesting(path, bytes.substr(0, command.cutTo));
      }
      break;
    }
  }
}

// The notes bracket each command: the call is noted before Give starts and the return after it
// ends, so whatever is noted in between falls within that command. The runner's number is noted
// first, on the thread that runs the program.
void RunProgram(History& history, std::size_t runner, const std::vector<model::Command>& program,
                const std::string& folder) {
  history.Note("runner " + std::to_string(runner));
  for (const model::Command& command : program) {
    history.Note("call " + model::Describe(command));
    Give(command, folder);
    history.Note("return");
  }
}

// Each runner's commands, for a failure's message.
std::string Commands(const Workload& workload) {
  std::string told;
  for (std::size_t r = 0; r < workload.programs.size(); ++r) {
    told += (r == 0 ? "runner " : "; runner ") + std::to_string(r) + ":";
    for (const model::Command& command : workload.programs[r]) {
      told += " \"" + model::Describe(command) + "\"";
    }
  }
  return told;
}

// The output files as the model writes them: each page stamp in its place.
std::vector<std::string> OutputsAsModelled(const std::string& folder) {
  std::vector<std::string> outputs;
  for (const std::string& name : OutputFilesIn(folder)) {
    std::string text;
    const std::string printed = ReadText(folder + "/" + name);
    std::string_view rest = printed;
    while (!rest.empty()) {
      const std::string_view line = NextLine(rest);
      text += IsPageStamp(line) ? std::string(model::kStampLine) : std::string(line) + "\n";
    }
    outputs.push_back(text);
  }
  return outputs;
}

// `text` on one line of a message, cut short.
std::string Escaped(const std::string& text) {
  // The limit applies before escaping, so 120 newlines come out as 240 characters; the dots appear
  // only when something was cut off.
  std::string out;
  for (const char c : text.substr(0, 120))
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return text.size() > 120 ? out + "..." : out;
}

// What the run left against what the model's order left: the output
// files, the levels and the registry.
std::string EndProblems(const model::State& end, const std::vector<std::string>& outputs) {
  const std::vector<std::string> modelled = model::Outputs(end);
  if (outputs.size() != modelled.size()) {
    return std::to_string(outputs.size()) + " output files where the model made " +
           std::to_string(modelled.size());
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i] == modelled[i]) continue;
    return "output file " + std::to_string(i + 1) + " holds \"" + Escaped(outputs[i]) +
           "\" where the model's holds \"" + Escaped(modelled[i]) + "\"";
  }
  const Supply left = PrinterLevels();
  // An exact comparison of doubles, so the model has to reach its levels by arithmetic that gives
  // the same rounding. Levels that differ only beyond the sixth decimal print alike in the
  // message.
  if (left.paper != end.paper || left.ink != end.ink) {
    char text[256];
    std::snprintf(text, sizeof text, "the levels %f and %f, the model's %f and %f", left.paper,
                  left.ink, end.paper, end.ink);
    return text;
  }
  std::vector<std::string> users;
  for (int i = 0; i < Service().userCount; ++i) users.emplace_back(Service().UserList[i]);
  // Compares order as well as names: the same users in different rows count as a difference.
  if (users != *end.users) return "the registry is not the model's";
  return "";
}

}  // namespace

void RunWorkload(ScenarioRun& run) {
  // The run's own command list serves as `kept`, which is how a failure is replayed with fewer
  // commands.
  const Workload workload = DrawWorkload(run.seed(), run.commands());
  for (const model::File& file : workload.files) {
    run.WriteInput(file.name, file.bytes);
    if (file.openError != 0)
      sim::RefuseOpeningForTesting(run.folder() + "/" + file.name, file.openError);
  }
  run.SetUsers(workload.users);
  run.StartLevels(Supply{workload.paper, workload.ink});
  run.ModelChecks();
  run.Reached("mix " + workload.mix);
  if (workload.programs.size() > 1) run.Reached("several runners");

  History history;
  // Recording opens before any runner starts and closes only after the print threads have been
  // waited for.
  history.Begin();
  if (workload.programs.size() == 1) {
    RunProgram(history, 0, workload.programs[0], run.folder());
  } else {
    std::vector<platform::JoinableThread> runners;
    for (std::size_t r = 0; r < workload.programs.size(); ++r) {
      // `r` is captured by value because the loop changes it. The references stay valid because
      // every runner is joined before this block ends.
      runners.emplace_back([&history, &workload, &run, r] {
        RunProgram(history, r, workload.programs[r], run.folder());
      });
    }
    for (platform::JoinableThread& runner : runners) runner.Join();
  }
  // Printing can go on after the last command has returned, so outputs and levels are read only
  // after this wait.
  WaitForPrintThreads(24 * 3600 * 1000);
  history.End();
  if (!history.Watched()) {
    // Recorded for its story: the checks were made on the run it replays.
    run.Outcome(workload.mix);
    return;
  }

  const FinishedFiles finished;
  // Read once, ahead of the search, because the check passed to Explain may be run on many
  // candidate ends.
  const std::vector<std::string> outputs = OutputsAsModelled(run.folder());
  // Must be built from the same users, levels and files the run was set up with above, or the
  // model would start from a different place than the service.
  const model::State start =
      model::Start(workload.users, workload.paper, workload.ink, workload.files, workload.programs);
  const Explanation explained = Explain(
      history, start, workload.programs,
      [&outputs](const model::State& end) { return EndProblems(end, outputs); }, kSearchBound);
  if (!explained.explained) {
    run.Violation("the model does not explain the workload's run (" + workload.mix + ", " +
                  std::to_string(workload.commands) + " commands, " +
                  std::to_string(explained.states) + " states searched): " + explained.why +
                  "; the commands: " + Commands(workload));
    // Without an explanation there is no agreed end state to take the figure from, so accepted
    // requests are counted from the recorded history instead.
    run.Accepted(history.Count("answer accepted"));
    run.Outcome(workload.mix + " unexplained");
    return;
  }
  // From here the model's end state has matched the run, so its totals stand for what the service
  // did.
  run.Accepted(explained.end.requests);
  run.Added(Supply{explained.end.paperAdded, explained.end.inkAdded});
  run.Reached("explained by the model");
  run.Outcome(workload.mix + " " + std::to_string(workload.programs.size()) + " runners, " +
              std::to_string(explained.end.outputs.size()) + " outputs");
}

/*
 * Writes and reads the parts of a run's plan as text (faults, deviations, command places), and
 * chooses the faults a run meets, by dice or one at a time. ParseSweepOptions reads with the Parse
 * functions what ReplayCommand writes with FaultList, DescribeDeviations and DescribeCommands, so
 * each pair must change together. The fault and deviation lists share JoinList and SplitList, in
 * which "none" is the empty list. The Parse functions clear their output first and may leave it
 * partly filled when they return false.
 */
#include "tests/sweep/plan.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/standard_output.h"
#include "tests/sweep/scenario.h"

namespace {

// A list as a replay command writes it: its items joined by commas, or
// "none".
std::string JoinList(const std::vector<std::string>& items) {
  // Empty text marks the first item, so the items themselves must not be empty.
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text.empty() ? "none" : text;
}

// The fields of each item of such a list ("a:b,c:d"), each item `fields`
// long; false for any other text. "none" is the empty list.
bool SplitList(const std::string& text, std::size_t fields,
               std::vector<std::vector<std::string>>& items) {
  items.clear();
  if (text == "none") return true;
  std::vector<std::string> item(1);
  // The added comma closes the last item like the others. With 2 fields, "3:1,7:2" gives {3,1} and
  // {7,2}; empty text, "3:1," and "3::1" all meet an empty field and are refused.
  for (const char c : text + ",") {
    if (c == ',' || c == ':') {
      if (item.back().empty()) return false;
      if (c == ':') {
        item.emplace_back();
        continue;
      }
      if (item.size() != fields) return false;
      items.push_back(item);
      item.assign(1, "");
    } else {
      item.back() += c;
    }
  }
  return !items.empty();
}

// A whole decimal number of up to `digits` digits.
bool Decimal(const std::string& text, std::size_t digits, long long& number) {
  // Signs, spaces and empty text are refused, and leading zeros are allowed. The digit limit must
  // stay small enough for a long long, or std::stoll would throw; the callers pass 12 at most.
  if (text.empty() || text.size() > digits ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  number = std::stoll(text);
  return true;
}

// The errors each kind of call meets: a full disk, a failing device, a
// refusal, a process out of descriptors or threads, a clock out of range.
std::vector<int> ErrorsOf(platform::Fault kind) {
  using platform::Fault;
  // No list may be empty: SingleFaults takes the first error and FaultsOfDice picks among them
  // all. The first is therefore the one error that a search over single faults tries.
  switch (kind) {
    case Fault::kInputOpen:
      return {EACCES, EMFILE, EIO};
    case Fault::kInputRead:
    case Fault::kSeek:
      return {EIO};
    case Fault::kOutputCreate:
      return {ENOSPC, EACCES, EMFILE};
    case Fault::kOutputWrite:
    case Fault::kClose:
    case Fault::kStandardOutput:
      return {ENOSPC, EIO};
    case Fault::kRemove:
    case Fault::kRename:
      return {EACCES, EBUSY};
    case Fault::kThreadStart:
      return {EAGAIN};
    case Fault::kClock:
      return {EINVAL, EOVERFLOW};
  }
  return {EIO};
}

// The kinds that both choosers leave out when sim::StreamFaultsSupported() is false.
bool StreamKind(platform::Fault kind) {
  using platform::Fault;
  return kind == Fault::kInputRead || kind == Fault::kSeek || kind == Fault::kOutputWrite ||
         kind == Fault::kClose;
}

// Goes into SeedDice along with the seed. A replay that says only --faults relies on the same draw
// coming out again, so this value and the order of the draws are best left alone.
constexpr std::uint64_t kFaultSalt = 0x6661756c74736565ULL;

}  // namespace

std::string FaultList(const std::vector<sim::PlannedFault>& faults) {
  std::vector<std::string> items;
  for (const sim::PlannedFault& fault : faults) {
    std::string kind = platform::FaultName(fault.kind);
    // Dashes make the name one word on a command line. ParseFaultList turns every dash back into a
    // space, so a name holding a dash, colon or comma of its own would not survive the trip.
    std::replace(kind.begin(), kind.end(), ' ', '-');
    items.push_back(kind + ":" + std::to_string(fault.ordinal) + ":" + std::to_string(fault.error));
  }
  return JoinList(items);
}

bool ParseFaultList(const std::string& text, std::vector<sim::PlannedFault>& faults) {
  faults.clear();
  std::vector<std::vector<std::string>> items;
  if (!SplitList(text, 3, items)) return false;
  for (const std::vector<std::string>& item : items) {
    std::string kind = item[0];
    std::replace(kind.begin(), kind.end(), '-', ' ');
    int found = -1;
    for (int k = 0; k < platform::kFaultKinds; ++k) {
      // Names are compared with platform::FaultName itself, so a new kind is read without a table
      // to update here. "output-write:3:28" becomes the kind named "output write", call 3, error
      // 28.
      if (kind == platform::FaultName(static_cast<platform::Fault>(k))) found = k;
    }
    long long ordinal = 0;
    long long error = 0;
    // The first call is 1, and an error number of 0 is no error.
    if (found < 0 || !Decimal(item[1], 9, ordinal) || !Decimal(item[2], 4, error) || ordinal == 0 ||
        error == 0) {
      return false;
    }
    faults.push_back(
        {static_cast<platform::Fault>(found), static_cast<int>(ordinal), static_cast<int>(error)});
  }
  return true;
}

std::string DescribeDeviations(const std::vector<sim::Deviation>& deviations) {
  std::vector<std::string> items;
  for (const sim::Deviation& deviation : deviations) {
    items.push_back(std::to_string(deviation.choice) + ":" + std::to_string(deviation.skip));
  }
  return JoinList(items);
}

bool ParseDeviations(const std::string& text, std::vector<sim::Deviation>& deviations) {
  deviations.clear();
  std::vector<std::vector<std::string>> items;
  if (!SplitList(text, 2, items)) return false;
  for (const std::vector<std::string>& item : items) {
    long long choice = 0;
    long long skip = 0;
    // Choices must strictly rise, so "3:1,7:2" is taken while "7:2,3:1" and "3:1,3:2" are refused.
    // The test for empty comes first because back() needs an element.
    if (!Decimal(item[0], 12, choice) || !Decimal(item[1], 4, skip) || choice == 0 || skip == 0 ||
        (!deviations.empty() && static_cast<std::uint64_t>(choice) <= deviations.back().choice)) {
      return false;
    }
    deviations.push_back({static_cast<std::uint64_t>(choice), static_cast<int>(skip)});
  }
  return true;
}

// Meant for reading, not for replay: it keeps the spaces in names and spells out the error, and no
// Parse function here takes this form.
std::string DescribeFaults(const std::vector<sim::PlannedFault>& faults) {
  std::string text;
  for (const sim::PlannedFault& fault : faults) {
    if (!text.empty()) text += ", ";
    text += std::string(platform::FaultName(fault.kind)) + " #" + std::to_string(fault.ordinal) +
            " (" + platform::ErrorText(fault.error) + ")";
  }
  return text.empty() ? "none" : text;
}

// calls[k] is how many calls of kind k there are to choose from. The same counts, seed and stream
// support must give the same faults, so nothing else may enter the draw.
std::vector<sim::PlannedFault> FaultsOfDice(const int (&calls)[platform::kFaultKinds],
                                            std::uint64_t seed) {
  SeedDice dice(seed, kFaultSalt);
  const std::size_t roll = dice.Below(100);
  // Rolls 0 to 49 give no fault, 50 to 89 one and 90 to 99 two: 50, 40 and 10 in a hundred.
  const int count = roll < 50 ? 0 : roll < 90 ? 1 : 2;
  std::vector<sim::PlannedFault> faults;
  for (int n = 0; n < count; ++n) {
    // The kinds the run calls; a second fault may also be a call that only
    // a first one brings about (the removal of a cut file), as its first.
    std::vector<std::pair<platform::Fault, int>> kinds;
    for (int k = 0; k < platform::kFaultKinds; ++k) {
      const auto kind = static_cast<platform::Fault>(k);
      if (StreamKind(kind) && !sim::StreamFaultsSupported()) continue;
      if (calls[k] > 0) kinds.emplace_back(kind, calls[k]);
      if (calls[k] == 0 && n > 0) kinds.emplace_back(kind, 1);
    }
    // With no call to fail there is nothing to pick, and Below would be asked to choose among zero
    // kinds. The result may thus hold fewer faults than `count`.
    if (kinds.empty()) break;
    // Each kind is equally likely however often it is called, so a single rename is as likely a
    // pick as a hundred writes.
    const auto [kind, made] = kinds[dice.Below(kinds.size())];
    const std::vector<int> errors = ErrorsOf(kind);
    // Braces evaluate left to right, so the call is always drawn before the error; as plain
    // function arguments the order would be left open and a seed could give different faults. With
    // 5 calls made, the ordinal is 1 to 5.
    faults.push_back({kind, 1 + static_cast<int>(dice.Below(static_cast<std::size_t>(made))),
                      errors[dice.Below(errors.size())]});
  }
  return faults;
}

std::vector<sim::PlannedFault> SingleFaults(const int (&calls)[platform::kFaultKinds]) {
  std::vector<sim::PlannedFault> faults;
  for (int k = 0; k < platform::kFaultKinds; ++k) {
    const auto kind = static_cast<platform::Fault>(k);
    if (StreamKind(kind) && !sim::StreamFaultsSupported()) continue;
    // One fault for each call, not for each error: 3 calls of one kind give 3 entries, all with
    // that kind's first error. A kind with no calls adds none.
    for (int call = 1; call <= calls[k]; ++call) faults.push_back({kind, call, ErrorsOf(kind)[0]});
  }
  return faults;
}

std::string DescribeCommands(const std::vector<std::size_t>& commands) {
  std::string text;
  for (std::size_t i = 0; i < commands.size();) {
    // `last` runs to the end of a stretch of consecutive places. For 1, 2, 3, 5 it stops at 3 and
    // writes "1-3", then starts again at 5, giving "1-3,5".
    std::size_t last = i;
    while (last + 1 < commands.size() && commands[last + 1] == commands[last] + 1) ++last;
    text += (text.empty() ? "" : ",") + std::to_string(commands[i]);
    if (last > i) text += "-" + std::to_string(commands[last]);
    i = last + 1;
  }
  return text;
}

bool ParseCommands(const std::string& text, std::vector<std::size_t>& commands) {
  commands.clear();
  std::size_t at = 0;
  // `<=` lets empty text, or the empty end of "1,", go round once more, where Decimal refuses it.
  // After a proper last item `at` is one past the size and the loop ends.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, end - at);
    const std::size_t dash = item.find('-');
    long long first = 0;
    long long last = 0;
    if (!Decimal(item.substr(0, dash), 7, first) ||
        (dash != std::string::npos && !Decimal(item.substr(dash + 1), 7, last))) {
      return false;
    }
    if (dash == std::string::npos) last = first;
    // Rejects place 0, a backward range such as "5-3", and any overlap with what came before:
    // "1-3,3" fails because 3 is not above 3.
    if (first == 0 || last < first ||
        (!commands.empty() && static_cast<std::size_t>(first) <= commands.back())) {
      return false;
    }
    for (long long place = first; place <= last; ++place) {
      commands.push_back(static_cast<std::size_t>(place));
    }
    at = end + 1;
  }
  return !commands.empty();
}

std::string ReplayCommand(const Scenario& scenario, const SeedRun& plan) {
  // A bounded run is identified by its deviations and the others by their seed, matching
  // CheckTogether, which refuses --seed with a bounded schedule.
  const std::string which = plan.schedule == sim::Schedule::kBounded
                                ? " --deviations " + DescribeDeviations(plan.deviations)
                                : " --seed " + std::to_string(plan.seed);
  std::string faults;
  // A list is spelled out in full, while faults drawn from the seed need only --faults, since the
  // seed brings them back.
  if (plan.faults.from == FaultChoice::From::kList) {
    faults = " --fault-list " + FaultList(plan.faults.list);
  } else if (plan.faults.from == FaultChoice::From::kSeed) {
    faults = " --faults";
  }
  const std::string commands =
      plan.commands.empty() ? "" : " --commands " + DescribeCommands(plan.commands);
  // ParseSweepOptions must be able to read this back, so sim::ScheduleName has to give the words
  // that ParseSchedules knows.
  return std::string(PRINTSIM_SWEEP_EXECUTABLE) + " --scenario " + scenario.name + " --schedule " +
         sim::ScheduleName(plan.schedule) + faults + which + commands;
}

std::string StoryName(const Scenario& scenario, const SeedRun& plan) {
  std::string which = std::to_string(plan.seed);
  if (plan.schedule == sim::Schedule::kBounded) {
    which = DescribeDeviations(plan.deviations);
    // The deviations become part of a file name, where a colon is not allowed on Windows:
    // "3:1,7:2" turns into "3-1_7-2".
    std::replace(which.begin(), which.end(), ':', '-');
    std::replace(which.begin(), which.end(), ',', '_');
  }
  return std::string(scenario.name) + "-" + sim::ScheduleName(plan.schedule) +
         (plan.faults.any() ? "-faults-" : "-") + which;
}

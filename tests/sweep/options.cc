/*
 * Turns the command line into one SweepOptions, or refuses it on standard error. The kFlags table
 * drives the work: SweepUsage writes its synopsis and help from it, and ParseSweepOptions builds
 * the getopt_long list from it and calls each matched entry's apply function. Each apply judges
 * its own value alone and stores it. What depends on several options waits until all are read:
 * ReadShard takes a part from the environment, the default scenarios are filled in, and
 * CheckTogether judges the whole. A false from any step means the reason has already been printed,
 * so callers just pass it on.
 */
#include "tests/sweep/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "run/options.h"

// The extern declaration in the header gives this const external linkage; without it, a const at
// namespace scope would be visible in this file alone.
const char* const kSweepProgram = "printsim_sweep";

namespace {

using Options = SweepOptions;
const char* const kProgram = kSweepProgram;
constexpr char kTakesSeed[] = "a whole number from 0 to 18446744073709551615";

// Says on standard error that `value` of `option` is refused, and what the
// option takes; false, for Parse to return.
bool Refuse(const std::string& option, const std::string& value, const std::string& takes) {
  std::fprintf(stderr, "%s: %s: '%s' is refused: it takes %s\n", kProgram, option.c_str(),
               value.c_str(), takes.c_str());
  return false;
}

// Says a combination of options that cannot be run as asked.
bool RefuseTogether(const char* why) {
  std::fprintf(stderr, "%s: %s\n", kProgram, why);
  return false;
}

// "I/N" with I below N.
bool ParsePart(const std::string& text, Options& options) {
  // The text is cut at the first slash, and `options` is written only after both numbers pass, so
  // a refused part leaves the earlier share in place. "0/4" to "3/4" are taken and "4/4" is
  // refused; "0/1" is the whole sweep.
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  std::uint64_t part = 0;
  std::uint64_t parts = 0;
  if (!run::ParseSeed(text.substr(0, slash).c_str(), part) ||
      !run::ParseSeed(text.substr(slash + 1).c_str(), parts) || parts == 0 || part >= parts) {
    return false;
  }
  options.part = part;
  options.parts = parts;
  return true;
}

constexpr char kTakesPart[] = "I/N, N parts from 1 and this one's place I below N, as 0/4";

// The shard a test runner that shards (a CI matrix, ctest, gtest-parallel)
// gives this process, as GoogleTest reads it.
bool ReadShard(Options& options) {
  const char* index = std::getenv("GTEST_SHARD_INDEX");
  const char* total = std::getenv("GTEST_TOTAL_SHARDS");
  // Both variables are needed. With either one unset there is no shard, and the part stays as
  // --part or the defaults (0 of 1) left it.
  if (index == nullptr || total == nullptr) return true;
  const std::string shard = std::string(index) + "/" + total;
  // Two parts asked for: running either would leave the other's seeds out
  // unsaid.
  if (options.partGiven) {
    std::fprintf(stderr, "%s: --part and GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS (%s): give one\n",
                 kProgram, shard.c_str());
    return false;
  }
  // The two variables are joined as "I/N" so that they pass the same check as --part: index 2 and
  // total 4 become "2/4".
  if (!ParsePart(shard, options)) {
    return Refuse("GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS", shard, kTakesPart);
  }
  // A runner that shards asks, by this file, whether its test knows how.
  const char* status = std::getenv("GTEST_SHARD_STATUS_FILE");
  // Append mode creates the file when it is absent and keeps what an existing one holds. An empty
  // variable counts as unset.
  if (status != nullptr && *status != '\0' && !std::ofstream(status, std::ios::app)) {
    std::fprintf(stderr, "%s: GTEST_SHARD_STATUS_FILE: %s cannot be created\n", kProgram, status);
    return false;
  }
  return true;
}

// Lists the scenarios and ends: each with what it does, or (`held`) the
// names alone of those that must hold, as a stage sweeps them.
// Which scenarios a listing names: all, told in full, or only the names of
// those a check stage sweeps, or of those it sweeps with faults too.
enum class Listing { kAll, kHeld, kFaultable };

// Called from the table while the arguments are still being read, so it exits before the shard,
// the defaults and the combinations are looked at. Options that stand after a listing on the
// command line are therefore not judged.
[[noreturn]] void ListScenarios(Listing listing) {
  for (const Scenario& scenario : Scenarios()) {
    if (listing == Listing::kAll) {
      std::printf("%-16s %s%s\n", scenario.name, scenario.what,
                  scenario.faultable ? "" : " (no faults)");
      // The empty string padded to 16 places indents the claims, so that they line up under the
      // scenario's description.
      for (const Claim& claim : scenario.claims) {
        std::printf("%-16s   claims: %s%s\n", "", claim.state,
                    claim.faultsOnly ? " (with faults)" : "");
      }
    } else if (scenario.mustHold && (listing == Listing::kHeld || scenario.faultable)) {
      std::printf("%s\n", scenario.name);
    }
  }
  std::exit(0);
}

// --schedule walk, pct, machine or both (walk and pct).
bool ParseSchedules(const std::string& schedule, Options& options) {
  // Clearing first makes a given --schedule replace the two defaults, and the last of several win.
  // An unknown word adds nothing, so the empty list at the end is what marks the refusal.
  options.schedules.clear();
  if (schedule == "walk" || schedule == "both") {
    options.schedules.push_back(sim::Schedule::kRandomWalk);
  }
  if (schedule == "pct" || schedule == "both") {
    options.schedules.push_back(sim::Schedule::kPriorities);
  }
  if (schedule == "machine") options.schedules.push_back(sim::Schedule::kMachine);
  if (schedule == "bounded") options.schedules.push_back(sim::Schedule::kBounded);
  return !options.schedules.empty();
}

// The names of the scenarios, for a message.
std::string ScenarioNames() {
  std::string names;
  for (const Scenario& scenario : Scenarios()) {
    names += (names.empty() ? "" : ", ") + std::string(scenario.name);
  }
  return names;
}

// Whether the options, each well formed, can run together as they say.
bool CheckTogether(const Options& options) {
  // ParseSchedules stores kBounded only by itself, so a list of one entry is the form a bounded
  // search has here.
  const bool bounded =
      options.schedules.size() == 1 && options.schedules.front() == sim::Schedule::kBounded;
  // These checks run after the default scenarios are filled in, so they judge what would run and
  // not only what was typed. The first one that fails is the one told.
  if (options.deviationsGiven && !bounded) {
    return RefuseTogether("--deviations replays a schedule of --schedule bounded");
  }
  // `one` is set by --seed and by --deviations, and either names a single run, while --fault-each
  // goes through many.
  if (options.faultEach && (!bounded || options.one)) {
    return RefuseTogether("--fault-each searches with --schedule bounded --bound K, not one run");
  }
  if (options.seedGiven && bounded) {
    return RefuseTogether("--schedule bounded replays from --deviations, not --seed");
  }
  // The defaults count here too: "--seed 7" with no --schedule still holds both walk and pct, so
  // it is refused until one schedule is named.
  if (options.one && (options.scenarios.size() != 1 || options.schedules.size() != 1)) {
    return RefuseTogether("one run is replayed: give one --scenario and one schedule beside it");
  }
  // Part 0 of 1 passes, since it shares nothing out. The part may also have come from the shard
  // variables, so a replay under a runner with several shards is refused as well.
  if (options.one && options.parts > 1) {
    return RefuseTogether("--part shares out many seeds, not the one run replayed");
  }
  // One scenario that cannot take what is asked refuses the whole command, rather than being
  // dropped from the sweep unsaid.
  for (const Scenario* scenario : options.scenarios) {
    if (!scenario->faultable && (options.faults.any() || options.faultEach)) {
      return RefuseTogether((std::string(scenario->name) +
                             " takes no faults: its model predicts every answer, and a fault's "
                             "answer is none of the model's")
                                .c_str());
    }
    if (!options.commands.empty() && !scenario->drawsCommands) {
      return RefuseTogether((std::string("--commands cuts the commands a seed draws, and ") +
                             scenario->name + " draws none")
                                .c_str());
    }
  }
  // Places among drawn commands mean something only for the draw of one seed; over many seeds the
  // same places would pick out unrelated commands.
  if (!options.commands.empty() && !options.one) {
    return RefuseTogether("--commands replays one run's commands: give --seed beside it");
  }
  // Unsigned addition wraps, so a sum below `first` shows an overflow. With first
  // 18446744073709551000 and 1000 seeds the sum wraps to 384, and the options are refused.
  if (options.first + options.seeds < options.first) {
    return RefuseTogether("--first and --seeds: the seeds would pass 18446744073709551615");
  }
  return true;
}

// A whole number, as the options take them.
bool Whole(const std::string& value, std::uint64_t& number) {
  return run::ParseSeed(value.c_str(), number);
}

// One option: its name, the name of its value (null when it takes none),
// its help (null when the synopsis says enough), whether its values are the
// operands (the arguments that are no option, one or more), and what it
// does.
struct Flag {
  const char* name;
  const char* value;
  const char* help;
  // When set, getopt_long is told that the option takes no argument, although `value` is not null;
  // ParseSweepOptions then hands over the operands one by one.
  bool many;
  // Gets an empty string when the option has no value. It returns false only after saying why,
  // because the caller prints nothing more. The lambdas capture nothing, which is what lets them
  // convert to this plain pointer.
  bool (*apply)(Options& options, const std::string& value);
};

// A function apart because the table's lambdas need the usage, which is itself built from the
// table: SweepUsage is declared in the header and can be called before its body appears. Being
// noreturn, it lets a lambda that returns bool end without a return.
[[noreturn]] void PrintUsageAndEnd() {
  std::fputs(SweepUsage().c_str(), stdout);
  std::exit(0);
}

// An entry's index becomes its getopt_long code, and the order of entries is the order of the
// usage. A new option needs only an entry here, plus a check in CheckTogether if it clashes with
// others.
const Flag kFlags[] = {
    {"-h", nullptr, nullptr, false,
     [](Options&, const std::string&) -> bool { PrintUsageAndEnd(); }},
    {"--help", nullptr, nullptr, false,
     [](Options&, const std::string&) -> bool { PrintUsageAndEnd(); }},
    {"--version", nullptr, nullptr, false,
     [](Options&, const std::string&) -> bool {
       std::printf("%s %s\n", kProgram, PRINTSIM_VERSION);
       std::exit(0);
     }},
    {"--scenario", "NAME", nullptr, false,
     [](Options& options, const std::string& value) {
       const Scenario* scenario = FindScenario(value);
       if (scenario == nullptr) return Refuse("--scenario", value, "one of " + ScenarioNames());
       // Repeated --scenario options add up, and a name given twice is kept twice. Any name given
       // stops the default list from being filled in.
       options.scenarios.push_back(scenario);
       return true;
     }},
    {"--seeds", "N", nullptr, false,
     [](Options& options, const std::string& value) {
       // Read into a local first, so that zero, which would be a sweep of nothing, is refused
       // before `options` changes.
       std::uint64_t number = 0;
       if (!Whole(value, number) || number == 0) {
         return Refuse("--seeds", value, "a whole number from 1");
       }
       options.seeds = number;
       return true;
     }},
    {"--first", "N", nullptr, false,
     [](Options& options, const std::string& value) {
       return Whole(value, options.first) || Refuse("--first", value, kTakesSeed);
     }},
    {"--schedule", "walk|pct|machine|bounded|both", nullptr, false,
     [](Options& options, const std::string& value) {
       return ParseSchedules(value, options) ||
              Refuse("--schedule", value, "walk, pct, machine, bounded or both (walk and pct)");
     }},
    {"--bound", "K",
     "with --schedule bounded: every schedule within K deviations of the one that keeps\n"
     "the running thread, else the next in turn; --deviations C:S,... replays one",
     false,
     [](Options& options, const std::string& value) {
       std::uint64_t number = 0;
       // The upper limit also keeps the number well inside an int for the cast below.
       if (!Whole(value, number) || number > 4)
         return Refuse("--bound", value, "0 to 4 deviations");
       options.bound = static_cast<int>(number);
       return true;
     }},
    {"--deviations", "C:S,...", nullptr, false,
     [](Options& options, const std::string& value) {
       if (!ParseDeviations(value, options.deviations)) {
         return Refuse("--deviations", value,
                       "CHOICE:SKIP,... with choices from 1 in rising order and skips from 1, or "
                       "none");
       }
       // A given schedule is a single run, so `one` is set as --seed sets it. deviationsGiven is
       // kept apart because CheckTogether treats the two kinds of replay differently, and because
       // "none" leaves the list empty though the option was given.
       options.one = true;
       options.deviationsGiven = true;
       return true;
     }},
    {"--faults", nullptr,
     "each seed also chooses the platform calls that fail (about half the seeds\n"
     "none, most of the rest one, a few two)",
     false,
     [](Options& options, const std::string&) {
       // An explicit list wins over --faults in either order: this line leaves an earlier list
       // alone, and a later --fault-list overwrites the seed's choice.
       if (options.faults.from != FaultChoice::From::kList) options.faults = FaultChoice::Seed();
       return true;
     }},
    {"--fault-list", "K:N:E,...", "the faults of one run, as a shrunk failure gives them", false,
     [](Options& options, const std::string& value) {
       std::vector<sim::PlannedFault> list;
       if (!ParseFaultList(value, list)) {
         return Refuse("--fault-list", value,
                       "KIND:CALL:ERRNO,... with a kind of call as --faults names them "
                       "(output-write, input-open, ...), the call from 1 and an error number "
                       "from 1, or none");
       }
       options.faults = FaultChoice::List(list);
       return true;
     }},
    {"--fault-each", nullptr,
     "with --schedule bounded: every schedule within K deviations, with each\n"
     "single fault in turn (each kind of call the scenario makes, at each call)",
     false,
     [](Options& options, const std::string&) {
       options.faultEach = true;
       return true;
     }},
    {"--commands", "LIST",
     "a workload's commands, by place among those drawn (1-3,5),\n"
     "as a shrunk failure replays them",
     false,
     [](Options& options, const std::string& value) {
       if (!ParseCommands(value, options.commands)) {
         return Refuse("--commands", value, "places from 1, rising, as 1-3,5");
       }
       return true;
     }},
    {"--system-threads", nullptr,
     "each simulated thread on a system thread of its own, gated, instead\n"
     "of fibers on one (a seed runs the same either way)",
     false,
     [](Options& options, const std::string&) {
       options.systemThreads = true;
       return true;
     }},
    {"--seed", "N", "one seed, run and told in full, with its story", false,
     [](Options& options, const std::string& value) {
       // One seed is stored as a sweep of length 1 that starts at it: "--seed 7" gives first 7 and
       // seeds 1.
       if (!Whole(value, options.first)) return Refuse("--seed", value, kTakesSeed);
       options.seeds = 1;
       options.one = true;
       options.seedGiven = true;
       return true;
     }},
    {"--stories", "FOLDER", "where a failing seed's trace and timeline go", false,
     [](Options& options, const std::string& value) {
       // The form "--stories=" gives an empty value without getopt_long objecting, so emptiness
       // has to be caught here. --report, --picture and --outcomes do the same.
       if (value.empty()) return Refuse("--stories", value, "a folder's name");
       options.stories = value;
       return true;
     }},
    {"--twice", "N",
     "runs the first N seeds of each schedule twice: each must make the same\n"
     "choices and print the same transcript",
     false,
     [](Options& options, const std::string& value) {
       return Whole(value, options.twice) ||
              Refuse("--twice", value, "how many seeds run twice: a whole number");
     }},
    {"--part", "I/N",
     "only the seeds whose place among them is I modulo N (from 0); the\n"
     "GoogleTest sharding variables GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS\n"
     "give the part when set, and GTEST_SHARD_STATUS_FILE is created",
     false,
     [](Options& options, const std::string& value) {
       if (!ParsePart(value, options)) return Refuse("--part", value, kTakesPart);
       // Set here and not in ParsePart, which ReadShard also uses: the flag must mean that the
       // command line gave a part, so that ReadShard can refuse a second one.
       options.partGiven = true;
       return true;
     }},
    {"--hang-seconds", "N",
     "a run that takes longer than N seconds of wall time is told as\n"
     "hung, with its seed and replay command, and ends the sweep (default 60;\n"
     "0 for no bound); a crash is told the same way",
     false,
     [](Options& options, const std::string& value) {
       std::uint64_t number = 0;
       // 0 is let through because it stands for no bound; the limit of 86400 keeps the cast to int
       // in range.
       if (!Whole(value, number) || number > 86400) {
         return Refuse("--hang-seconds", value, "0 (no bound) to 86400 seconds");
       }
       options.hangSeconds = static_cast<int>(number);
       return true;
     }},
    {"--report", "FILE",
     "writes the sweep as JSON lines: a summary of each scenario and\n"
     "schedule (its counts, outcomes, reached states and verdict), each\n"
     "failure (its seed, faults, deviations, replay and story) and the\n"
     "failures grouped by violation",
     false,
     [](Options& options, const std::string& value) {
       if (value.empty()) return Refuse("--report", value, "a file's name");
       options.report = value;
       return true;
     }},
    {"--picture", "FILE",
     "draws the distinct outcomes and reached states against the\n"
     "seeds run, a line for each schedule (SVG)",
     false,
     [](Options& options, const std::string& value) {
       if (value.empty()) return Refuse("--picture", value, "a file's name");
       options.picture = value;
       return true;
     }},
    {"--outcomes", "FILE",
     "writes each run's outcome, a line each (scenario, schedule, seed or\n"
     "schedule, the outcome's digest): two builds' files are equal when every\n"
     "seed ended the same",
     false,
     [](Options& options, const std::string& value) {
       if (value.empty()) return Refuse("--outcomes", value, "a file's name");
       options.outcomes = value;
       return true;
     }},
    {"--verdict", "REPORT...", "merges the reports of a sweep's parts and judges them as one", true,
     [](Options& options, const std::string& value) {
       // Called once for each operand, so the reports gather in the order in which getopt_long
       // leaves them.
       options.verdictOf.push_back(value);
       return true;
     }},
    {"--list", nullptr, "the scenarios, what each does and the states it claims", false,
     [](Options&, const std::string&) -> bool { ListScenarios(Listing::kAll); }},
    {"--list-held", nullptr, "the names of the scenarios a check stage sweeps", false,
     [](Options&, const std::string&) -> bool { ListScenarios(Listing::kHeld); }},
    {"--list-faultable", nullptr, "the names of those it sweeps with faults too", false,
     [](Options&, const std::string&) -> bool { ListScenarios(Listing::kFaultable); }},
};

// Matches the full name, dashes included, and gives null for a name not in the table.
// ParseSweepOptions dereferences the result for "-h", so that entry must stay.
const Flag* FindFlag(const std::string& name) {
  for (const Flag& flag : kFlags) {
    if (name == flag.name) return &flag;
  }
  return nullptr;
}

}  // namespace

std::string SweepUsage() {
  std::string usage = "usage: printsim_sweep";
  std::size_t column = usage.size();
  for (const Flag& flag : kFlags) {
    // -h has no item of its own; it is shown inside the one for --help, as "[-h|--help]".
    if (std::strcmp(flag.name, "-h") == 0) continue;
    std::string item = std::string(" [") + (std::strcmp(flag.name, "--help") == 0 ? "-h|" : "") +
                       flag.name + (flag.value != nullptr ? std::string(" ") + flag.value : "") +
                       "]" + (std::strcmp(flag.name, "--scenario") == 0 ? "..." : "");
    // `column` tracks the width of the current line. An item that would pass column 96 moves whole
    // to a new line of six spaces; its own leading space then puts its bracket under the program's
    // name, past the seven characters of "usage: ".
    if (column + item.size() > 96) {
      usage += "\n      ";
      column = 6;
    }
    usage += item;
    column += item.size();
  }
  usage += "\n       printsim_sweep --verdict REPORT... [--report FILE] [--picture FILE]\n";
  for (const Flag& flag : kFlags) {
    if (flag.help == nullptr) continue;
    std::string head = std::string("  ") + flag.name;
    if (flag.value != nullptr) head += std::string(" ") + flag.value;
    // Help text starts at column 14 where the head leaves at least two spaces. "  --seed N" is 10
    // long and gets 4 spaces; a head longer than 12 gets just two, and its help starts further
    // right.
    usage += head + (head.size() + 2 <= 14 ? std::string(14 - head.size(), ' ') : "  ");
    for (const char* at = flag.help; *at != '\0'; ++at) {
      usage += *at;
      // Line breaks inside a help text are written by hand in the table; each is followed by 14
      // spaces to keep the column.
      if (*at == '\n') usage += std::string(14, ' ');
    }
    usage += "\n";
  }
  return usage +
         "A scenario claims the states it exists to reach (--list names them): a sweep of 100\n"
         "seeds or more of which no seed reaches one fails, as a violation does.\n";
}

// Says an argument that is no option of ours, with the usage.
bool RefuseUnknown(const char* argument) {
  std::fprintf(stderr, "%s: unknown argument '%s'\n", kProgram, argument);
  std::fputs(SweepUsage().c_str(), stderr);
  return false;
}

// Expects `options` as freshly constructed, since lists are appended to and unset fields keep
// their defaults. On false it may be partly filled and should not be used. getopt_long keeps its
// place in globals and may reorder argv.
bool ParseSweepOptions(int argc, char** argv, const std::string& stories, SweepOptions& options) {
  options.stories = stories;
  // getopt_long reads the command line as GNU programs do (--name VALUE,
  // --name=VALUE, a name cut short where it is one option's alone, "--"
  // ending the options); each option's value is the table's to judge.
  constexpr int kFirstLong = 256;
  std::vector<option> longs;
  for (const Flag& flag : kFlags) {
    // "-h" is a short option, named in the ":h" string instead. Skipping it leaves the codes
    // right, because they come from the position in kFlags and not in `longs`.
    if (std::strncmp(flag.name, "--", 2) != 0) continue;
    // The name is passed without its two dashes, as getopt_long wants it. Codes start at 256,
    // above every character, so they cannot be mistaken for 'h', '?' or ':'.
    longs.push_back({flag.name + 2,
                     flag.value != nullptr && !flag.many ? required_argument : no_argument, nullptr,
                     kFirstLong + static_cast<int>(&flag - kFlags)});
  }
  // getopt_long has no count of the entries; it stops at this all-zero one.
  longs.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;  // said here, with the usage
  const Flag* takesOperands = nullptr;
  // The leading colon in ":h" makes a missing value come back as ':' instead of '?', so the two
  // can be told apart below.
  for (int got = 0; (got = getopt_long(argc, argv, ":h", longs.data(), nullptr)) != -1;) {
    if (got == '?') return RefuseUnknown(argv[optind - 1]);
    if (got == ':') {
      return RefuseTogether((std::string(argv[optind - 1]) + " takes a value after it").c_str());
    }
    const Flag& flag = got == 'h' ? *FindFlag("-h") : kFlags[got - kFirstLong];
    // Its operands are not known yet: they are what remains once every option is read. In
    // "--verdict a b --report out", --report is applied first, then a and b.
    if (flag.many) {
      takesOperands = &flag;
      continue;
    }
    // optarg is null for an option without a value, and a std::string must not be built from null.
    if (!flag.apply(options, optarg != nullptr ? optarg : "")) return false;
  }
  // The operands are the values of the option that takes many.
  if (takesOperands != nullptr && optind == argc) {
    return RefuseTogether((std::string(takesOperands->name) + " takes a value after it").c_str());
  }
  // Arguments left over with no option to take them are refused as unknown, so a stray word is not
  // silently ignored.
  for (int i = optind; i < argc; ++i) {
    if (takesOperands == nullptr) return RefuseUnknown(argv[i]);
    if (!takesOperands->apply(options, argv[i])) return false;
  }
  // The shard a runner gives is read after --list, which needs none.
  if (!ReadShard(options)) return false;
  // Without one named, every scenario that must hold: with faults, those
  // that take them.
  if (options.scenarios.empty()) {
    const bool faults = options.faults.any() || options.faultEach;
    for (const Scenario& scenario : Scenarios()) {
      // Leaving out scenarios that take no faults lets a plain --faults run; CheckTogether then
      // refuses only when such a scenario was named. Scenarios that need not hold run only by
      // name.
      if (scenario.mustHold && (scenario.faultable || !faults)) {
        options.scenarios.push_back(&scenario);
      }
    }
  }
  return CheckTogether(options);
}

/*
 * Turns the results of a sweep's runs into counts, a verdict and report lines, and reads those
 * lines back. Take adds one run to a SweepSummary and Merge adds another part's totals; Judge only
 * reads them, and whoever needs a verdict calls it afresh, so none is stored in the summary. A
 * report holds one JSON record a line: SummaryJson, FailureJson and GroupsJson write them,
 * ReadReport checks and loads them, and MergeSummaries joins the parts that belong to one sweep. A
 * number added to the summary therefore has to be handled in Take or its caller, in Merge, in
 * SummaryJson and in ReadSummary alike.
 */
#include "tests/sweep/verdict.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "run/options.h"
#include "tests/support/json.h"
#include "tests/sweep/scenario.h"
#include "tests/sweep/sweep.h"
#include "trace/escape.h"

namespace {

// FNV-1a: an outcome's digest, short enough to keep thousands of them in a
// report's line.
std::string Digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    // The cast keeps a byte above 127 from being sign-extended where char is signed: it would flip
    // the high bits too, and one outcome would get different digests on different platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  // Sixteen hex digits and the terminating zero; the zero padding gives every digest the same
  // width.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
  return hex;
}

}  // namespace

// Gives other code the very key that Take files an outcome under, so the two can be matched.
std::string OutcomeDigest(const std::string& outcome) { return Digest(outcome); }

namespace {

std::string Count(std::uint64_t n) { return std::to_string(n); }

// A JSON string of a text of the program's (in its code page).
std::string Json(const std::string& text) { return trace::JsonString(trace::ValidUtf8(text)); }

// `json` goes in as it is, so it must already be valid JSON; only the key is quoted and escaped
// here.
std::string Field(const std::string& key, const std::string& json) {
  return Json(key) + ":" + json;
}

std::string Strings(const std::vector<std::string>& items) {
  std::string json = "[";
  for (const std::string& item : items) {
    // The text starts as "[", so a size above 1 means an item is already there and a comma is due.
    json += (json.size() > 1 ? "," : "") + Json(item);
  }
  return json + "]";
}

// A count or a seed of a report: a whole number of 0 to 2^64 - 1 as
// written (a double would lose a seed's last digits), 0 when absent. Any
// other value clears `whole`.
std::uint64_t Whole(const JsonValue& value, bool& whole) {
  if (value.kind == JsonValue::Kind::kNull) return 0;
  std::uint64_t number = 0;
  // `whole` is only ever cleared here, never set, so one flag can gather the outcome of all the
  // counts of a record and be tested once at the end.
  if (value.kind != JsonValue::Kind::kNumber || !run::ParseSeed(value.literal.c_str(), number)) {
    whole = false;
    return 0;
  }
  return number;
}

// How the sweep's runs are counted in its lines.
std::string Counted(const SweepSummary& summary) {
  if (!summary.Bounded()) return "seeds";
  return "schedules within " + std::to_string(summary.bound) + " deviations";
}

// Which parts the numbers stand for: nothing for an unshared sweep, " (4 parts)" when all four are
// in, and " (part 0,2/4)" when only parts 0 and 2 of them are.
std::string Share(const SweepSummary& summary) {
  if (summary.parts == 1) return "";
  if (summary.partsRun.size() == summary.parts) {
    return " (" + Count(summary.parts) + " parts)";
  }
  std::string run;
  for (const std::uint64_t part : summary.partsRun) {
    run += (run.empty() ? "" : ",") + Count(part);
  }
  return " (part " + run + "/" + Count(summary.parts) + ")";
}

}  // namespace

bool Claim::Of(const std::string& schedule, bool faults) const {
  if (faultsOnly && !faults) return false;
  // A claim that names no schedules is made of each one but the bounded search, which has to be
  // named to be held to it.
  if (schedules == nullptr) return schedule != "bounded";
  // Spaces around both the list and the name make the search match whole words: in " walk pct "
  // the name "pct" is found, while "wal" is not.
  const std::string names = std::string(" ") + schedules + " ";
  return names.find(" " + schedule + " ") != std::string::npos;
}

// Counts only what a single run can tell. The seeds, the parts, the runs made twice and the time
// are not touched here and are the caller's to fill in.
void SweepSummary::Take(std::uint64_t place, const SeedResult& result) {
  ++runs;
  faulted += result.fired.empty() ? 0 : 1;
  if (!result.violations.empty()) ++violated;
  // emplace leaves an existing entry alone, so the place kept is that of the first call with this
  // outcome. It is the lowest place only if the runs are taken in ascending order, and Judge
  // relies on that to tell late outcomes.
  outcomes.emplace(Digest(result.outcome), place);
  if (!result.outcomeClass.empty()) {
    ++classes[result.outcomeClass];
    // Nested under the class test, so a machine's counts add up to its classified runs, which can
    // be fewer than all its runs.
    if (!result.machine.empty()) ++classesByMachine[result.machine][result.outcomeClass];
  }
  maxSteps = std::max(maxSteps, result.steps);
  for (const std::string& state : result.reached) {
    Reach& reach = states[state];
    // The old count is tested before it grows: `first` is set by the first run to reach the state
    // and left alone by later ones.
    if (reach.runs++ == 0) reach.first = place;
  }
}

// Expects a part of the same sweep, split the same way; it does not check that itself,
// MergeSummaries does.
void SweepSummary::Merge(const SweepSummary& part) {
  // A part's report given twice counts once.
  if (std::includes(partsRun.begin(), partsRun.end(), part.partsRun.begin(), part.partsRun.end())) {
    return;
  }
  // Has to follow the test above, which compares the parts held before this one came in.
  partsRun.insert(part.partsRun.begin(), part.partsRun.end());
  // Each part carries the seed count of the whole sweep, so the largest is taken; adding them up
  // would count the sweep once per part.
  seeds = std::max(seeds, part.seeds);
  interrupted = interrupted || part.interrupted;
  runs += part.runs;
  violated += part.violated;
  twice += part.twice;
  alike += part.alike;
  faulted += part.faulted;
  maxSteps = std::max(maxSteps, part.maxSteps);
  seconds = std::max(seconds, part.seconds);  // the parts run side by side
  for (const auto& [digest, place] : part.outcomes) {
    auto [it, added] = outcomes.emplace(digest, place);
    // Two parts can meet the same outcome, and the lower place is the first sight of it in the
    // whole sweep, whichever part is merged first.
    if (!added) it->second = std::min(it->second, place);
  }
  for (const auto& [state, reach] : part.states) {
    auto [it, added] = states.emplace(state, reach);
    // A new state was copied with its runs; going on would add them a second time.
    if (added) continue;
    it->second.first = std::min(it->second.first, reach.first);
    it->second.runs += reach.runs;
  }
  for (const auto& [name, count] : part.classes) classes[name] += count;
  for (const auto& [machine, counts] : part.classesByMachine) {
    for (const auto& [name, count] : counts) classesByMachine[machine][name] += count;
  }
}

// LegendKey cuts the scenario and one space off the front, and DashOf looks for " faults" and "
// system-threads" with their leading space, so the order and the spacing here matter to the
// picture. The bound and the number of parts are left out, and MergeSummaries compares them
// separately.
std::string SweepSummary::Key() const {
  return scenario + " " + schedule + (faults ? " faults" : "") +
         (systemThreads ? " system-threads" : "");
}

std::string MachineLines(const SweepSummary& summary) {
  std::string lines;
  for (const auto& [machine, counts] : summary.classesByMachine) {
    // The machine's own total is the base of its shares: counts of 3 and 1 give 4 seeds, 75.0 %
    // and 25.0 %.
    std::uint64_t seeds = 0;
    for (const auto& entry : counts) seeds += entry.second;
    lines += "  " + machine + ": " + Count(seeds) + (seeds == 1 ? " seed" : " seeds");
    for (const auto& [name, count] : counts) {
      char share[32];
      std::snprintf(share, sizeof share, " %.1f %%",
                    100.0 * static_cast<double>(count) / static_cast<double>(seeds));
      lines += ", " + name + share;
    }
    lines += "\n";
  }
  return lines;
}

std::string SummaryLine(const SweepSummary& summary) {
  std::string twice;
  if (summary.twice > 0) {
    twice = ", " + Count(summary.alike) + " of " + Count(summary.twice) + " run twice alike";
  }
  if (summary.faults) twice += ", " + Count(summary.faulted) + " met faults";
  std::string classed;
  for (const auto& [name, count] : summary.classes) {
    // The first class opens the parenthesis and the rest follow a comma; with no classes the text
    // stays empty and nothing is closed below.
    classed += (classed.empty() ? " (classes " : ", ") + name + " " + Count(count);
  }
  if (!classed.empty()) classed += ")";
  char speed[64];
  // A run made twice took its time twice, so it counts twice: 900 runs with 100 of them repeated
  // in 10 seconds give 100 seeds/s. A time of 0 prints 0 instead of dividing by it.
  std::snprintf(speed, sizeof speed, ", %.0f seeds/s",
                summary.seconds > 0
                    ? static_cast<double>(summary.runs + summary.twice) / summary.seconds
                    : 0.0);
  // The padding lines up the columns of successive sweeps. snprintf cuts the head at 63
  // characters; the two flags and the spaces take up to 24 of them, leaving 39 for the names.
  char head[64];
  std::snprintf(head, sizeof head, "%-15s %-4s%s%s ", summary.scenario.c_str(),
                summary.schedule.c_str(), summary.faults ? " faults" : "",
                summary.systemThreads ? " system-threads" : "");
  return head + Count(summary.runs) + " " + Counted(summary) + Share(summary) +
         (summary.interrupted ? " (interrupted)" : "") + ": " + Count(summary.violated) +
         " violated, " + Count(summary.outcomes.size()) + " outcomes" + classed + ", " +
         Count(summary.states.size()) + " states, up to " + Count(summary.maxSteps) + " steps" +
         twice + speed;
}

Verdict Judge(const SweepSummary& summary) {
  Verdict verdict;
  const std::string head = "  verdict: ";
  // A state or outcome missing here may be in another part, so nothing is decided: `judged` stays
  // false, `late` stays -1 and no state is listed as never reached.
  if (summary.partsRun.size() != summary.parts) {
    verdict.lines.push_back(head + "a part alone; the parts' reports together are judged");
    return verdict;
  }
  if (summary.Bounded()) {
    verdict.lines.push_back(head + "complete: every schedule within " +
                            std::to_string(summary.bound) + " deviations run (" +
                            Count(summary.runs) + ")");
  } else {
    // Outcomes first seen in the last tenth of the seeds: a sweep still
    // finding new ones would find more with more seeds.
    const std::uint64_t lastTenth = summary.seeds - summary.seeds / 10;
    // With 250 seeds the last tenth starts at 250 - 25 = 225, so outcomes first seen at places 225
    // to 249 count as late. Under ten seeds the division gives 0, the start equals the seed count,
    // and no place below it is late.
    const auto late =
        std::count_if(summary.outcomes.begin(), summary.outcomes.end(),
                      [&](const auto& outcome) { return outcome.second >= lastTenth; });
    // VerdictOf words the picture by this number: 0 is saturated, above 0 is growing, and the -1
    // left by the other branches says neither.
    verdict.late = late;
    verdict.lines.push_back(
        head + Count(summary.runs) + " seeds, " + Count(summary.outcomes.size()) +
        " distinct outcomes, " + Count(static_cast<std::uint64_t>(late)) +
        " first seen in the last tenth (" + (late == 0 ? "saturated" : "still growing") + ")");
  }
  const Scenario* scenario = FindScenario(summary.scenario);
  std::string reached;
  std::string never;
  // A scenario that is not found has no claims, so the loop runs over an empty list and the
  // verdict rests on the counts alone.
  for (const Claim& claim : scenario != nullptr ? scenario->claims : std::vector<Claim>{}) {
    // A claim not made of this schedule is passed over: it appears neither as reached nor as
    // missed.
    if (!claim.Of(summary.schedule, summary.faults)) continue;
    const auto found = summary.states.find(claim.state);
    if (found == summary.states.end()) {
      verdict.neverReached.push_back(claim.state);
      never += (never.empty() ? "" : ", ") + std::string(claim.state);
    } else {
      reached += (reached.empty() ? "" : ", ") + std::string(claim.state) + " " +
                 Count(found->second.runs);
    }
  }
  // The bounded search keeps to schedules near one: the seeded schedules
  // answer for the claims, but for those of each single fault, which only
  // the search with every one of them is sure to meet.
  verdict.judged = summary.Bounded() ? summary.faults : summary.runs >= kSeedsJudged;
  // A state listed here fails the sweep, so an unjudged one must hand back an empty list. The
  // names live on in `never`, which still prints them below as plain "not reached".
  if (!verdict.judged) verdict.neverReached.clear();
  if (!reached.empty()) {
    verdict.lines.push_back("  claims reached, by the runs that reached them: " + reached);
  }
  if (!never.empty()) {
    verdict.lines.push_back(std::string(verdict.judged ? "  NEVER REACHED: " : "  not reached: ") +
                            never);
  }
  // Explains a seeded sweep that was too short, such as 99 seeds under 100. A bounded search is
  // left out, as its judging does not depend on the number of runs.
  if (!verdict.judged && !summary.Bounded() && scenario != nullptr && !scenario->claims.empty()) {
    verdict.lines.push_back("  claims not judged: " + Count(summary.runs) + " seeds, under " +
                            Count(kSeedsJudged));
  }
  return verdict;
}

// Cuts the place off the end, so that "page lost (step 12)" and "page lost (step 40)" both become
// "page lost" and fall into one group. A text with neither ending comes back unchanged.
std::string ViolationKind(const std::string& violation) {
  for (const char* where : {" (step ", " (at the end)"}) {
    // The search runs from the end, so a like phrase earlier in the message stays part of the
    // kind.
    const size_t at = violation.rfind(where);
    if (at != std::string::npos) return violation.substr(0, at);
  }
  return violation;
}

std::string SummaryJson(const SweepSummary& summary) {
  std::string parts;
  // Written as bare numbers, since Strings would quote them and Whole takes only JSON numbers.
  for (const std::uint64_t part : summary.partsRun)
    parts += (parts.empty() ? "" : ",") + Count(part);
  std::string outcomes;
  for (const auto& [digest, place] : summary.outcomes) {
    outcomes += (outcomes.empty() ? "" : ",") + Field(digest, Count(place));
  }
  std::string states;
  for (const auto& [state, reach] : summary.states) {
    states +=
        (states.empty() ? "" : ",") + Field(state, "{" + Field("runs", Count(reach.runs)) + "," +
                                                       Field("first", Count(reach.first)) + "}");
  }
  std::string classes;
  for (const auto& [name, count] : summary.classes) {
    classes += (classes.empty() ? "" : ",") + Field(name, Count(count));
  }
  std::string byMachine;
  for (const auto& [machine, counts] : summary.classesByMachine) {
    std::string these;
    for (const auto& [name, count] : counts) {
      these += (these.empty() ? "" : ",") + Field(name, Count(count));
    }
    byMachine += (byMachine.empty() ? "" : ",") + Field(machine, "{" + these + "}");
  }
  // The verdict fields and `distinctOutcomes` are there for readers of the report: ReadSummary
  // ignores them, and a merged summary is judged again from its counts.
  const Verdict verdict = Judge(summary);
  return "{" + Field("record", "\"summary\"") + "," + Field("scenario", Json(summary.scenario)) +
         "," + Field("schedule", Json(summary.schedule)) + "," +
         Field("faults", summary.faults ? "true" : "false") + "," +
         Field("systemThreads", summary.systemThreads ? "true" : "false") + "," +
         Field("bound", std::to_string(summary.bound)) + "," +
         Field("parts", Count(summary.parts)) + "," + Field("partsRun", "[" + parts + "]") + "," +
         Field("seeds", Count(summary.seeds)) + "," +
         Field("interrupted", summary.interrupted ? "true" : "false") + "," +
         Field("runs", Count(summary.runs)) + "," + Field("violated", Count(summary.violated)) +
         "," + Field("twice", Count(summary.twice)) + "," + Field("alike", Count(summary.alike)) +
         "," + Field("faulted", Count(summary.faulted)) + "," +
         Field("maxSteps", Count(summary.maxSteps)) + "," +
         Field("seconds", trace::JsonNumber(summary.seconds)) + "," +
         Field("distinctOutcomes", Count(summary.outcomes.size())) + "," +
         Field("judged", verdict.judged ? "true" : "false") + "," +
         Field("neverReached", Strings(verdict.neverReached)) + "," +
         Field("classes", "{" + classes + "}") + "," +
         Field("classesByMachine", "{" + byMachine + "}") + "," +
         Field("states", "{" + states + "}") + "," + Field("outcomes", "{" + outcomes + "}") +
         "}\n";
}

// `faults` is a text here, the list of them, while a summary's field of that name is true or
// false; ReadFailure and ReadSummary each read their own form.
std::string FailureJson(const FailureRecord& failure) {
  return "{" + Field("record", "\"failure\"") + "," + Field("scenario", Json(failure.scenario)) +
         "," + Field("schedule", Json(failure.schedule)) + "," +
         Field("seed", Count(failure.seed)) + "," + Field("deviations", Json(failure.deviations)) +
         "," + Field("machine", Json(failure.machine)) + "," +
         Field("faults", Json(failure.faults)) + "," +
         Field("violations", Strings(failure.violations)) + "," +
         Field("replay", Json(failure.replay)) + "," + Field("trace", Json(failure.trace)) + "," +
         Field("timeline", Json(failure.timeline)) + "," +
         Field("storyError", Json(failure.storyError)) + "}\n";
}

std::string GroupsJson(const std::vector<FailureRecord>& failures) {
  // In the order each kind was first met.
  std::vector<std::string> kinds;
  // The map sorts by kind, so it cannot give the order of meeting; `kinds` keeps that, and the map
  // only looks up the runs.
  std::map<std::string, std::vector<std::string>> runs;
  for (const FailureRecord& failure : failures) {
    // Names the run by what repeats it: the deviations for a bounded search, the seed for the
    // others.
    const std::string run = failure.scenario + " " + failure.schedule + " " +
                            (failure.schedule == "bounded" ? "deviations " + failure.deviations
                                                           : "seed " + Count(failure.seed));
    for (const std::string& violation : failure.violations) {
      const std::string kind = ViolationKind(violation);
      // Must come before the next line, whose operator[] creates the entry; after it the kind
      // would seem known already and never be listed.
      if (runs.count(kind) == 0) kinds.push_back(kind);
      // Added once per violation: a run that breaks the same check at two steps is listed twice
      // and adds 2 to the group's `failures`.
      runs[kind].push_back(run);
    }
  }
  std::string json;
  for (const std::string& kind : kinds) {
    json += "{" + Field("record", "\"group\"") + "," + Field("violation", Json(kind)) + "," +
            Field("failures", Count(runs[kind].size())) + "," + Field("runs", Strings(runs[kind])) +
            "}\n";
  }
  return json;
}

namespace {

// A seeded summary's runs are its parts' seeds: part p of N runs the places
// below `seeds` that are p modulo N. A report edited to name a part it
// never ran does not add up.
bool RunsMatchParts(const SweepSummary& summary) {
  // A bounded search counts schedules, which the number of seeds does not foretell, so there is
  // nothing to compare.
  if (summary.Bounded()) return true;
  std::uint64_t expected = 0;
  for (const std::uint64_t part : summary.partsRun) {
    // With 10 seeds in 3 parts, part 0 has (10 - 1 - 0) / 3 + 1 = 4 places (0, 3, 6, 9) and parts
    // 1 and 2 have 3 each, 10 in all. The test before it keeps the unsigned subtraction from
    // wrapping when a part lies beyond the last seed, and such a part adds none.
    if (part < summary.seeds) expected += (summary.seeds - 1 - part) / summary.parts + 1;
  }
  return summary.runs == expected;
}

// Two separate answers: false means that the scenario or schedule is missing, while a bad number
// only clears `whole`. The caller has to look at both before using the summary.
bool ReadSummary(const JsonValue& record, SweepSummary& summary, bool& whole) {
  summary.scenario = record["scenario"].text;
  summary.schedule = record["schedule"].text;
  summary.faults = record["faults"].boolean;
  summary.systemThreads = record["systemThreads"].boolean;
  // Limited while still 64 bits wide, so that a huge number in the report cannot turn into some
  // other value, even a negative one, when narrowed to int.
  summary.bound = static_cast<int>(std::min<std::uint64_t>(Whole(record["bound"], whole), 4));
  // An absent count reads as 0 and becomes 1, an unshared sweep; RunsMatchParts divides by it, so
  // it must not stay 0.
  summary.parts = std::max<std::uint64_t>(1, Whole(record["parts"], whole));
  for (const JsonValue& part : record["partsRun"].items) {
    const std::uint64_t place = Whole(part, whole);
    // Parts are numbered from 0, so of 4 parts the last is 3. The old value of `whole` is kept in
    // the test, or a good part would hide an earlier bad number.
    whole = whole && place < summary.parts;  // a part outside the parts is none
    summary.partsRun.insert(place);
  }
  summary.seeds = Whole(record["seeds"], whole);
  summary.interrupted = record["interrupted"].boolean;
  summary.runs = Whole(record["runs"], whole);
  summary.violated = Whole(record["violated"], whole);
  summary.twice = Whole(record["twice"], whole);
  summary.alike = Whole(record["alike"], whole);
  summary.faulted = Whole(record["faulted"], whole);
  summary.maxSteps = Whole(record["maxSteps"], whole);
  summary.seconds = record["seconds"].number;
  for (const auto& [digest, place] : record["outcomes"].members) {
    summary.outcomes[digest] = Whole(place, whole);
  }
  for (const auto& [state, reach] : record["states"].members) {
    // The values go in by position, so their order must be that of the fields of Reach: runs, then
    // first.
    summary.states[state] = {Whole(reach["runs"], whole), Whole(reach["first"], whole)};
  }
  for (const auto& [name, count] : record["classes"].members)
    summary.classes[name] = Whole(count, whole);
  for (const auto& [machine, counts] : record["classesByMachine"].members) {
    for (const auto& [name, count] : counts.members) {
      summary.classesByMachine[machine][name] = Whole(count, whole);
    }
  }
  return !summary.scenario.empty() && !summary.schedule.empty();
}

void ReadFailure(const JsonValue& record, FailureRecord& failure, bool& whole) {
  failure.scenario = record["scenario"].text;
  failure.schedule = record["schedule"].text;
  failure.seed = Whole(record["seed"], whole);
  failure.deviations = record["deviations"].text;
  failure.machine = record["machine"].text;
  failure.faults = record["faults"].text;
  for (const JsonValue& violation : record["violations"].items) {
    failure.violations.push_back(violation.text);
  }
  failure.replay = record["replay"].text;
  failure.trace = record["trace"].text;
  failure.timeline = record["timeline"].text;
  failure.storyError = record["storyError"].text;
}

}  // namespace

// Stops at the first bad line. Records are appended as they are read, so after a false the two
// lists still hold what came before it, and a failure with a bad seed is itself among them.
bool ReadReport(const std::string& text, std::vector<SweepSummary>& summaries,
                std::vector<FailureRecord>& failures, std::string& error) {
  int number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // The last line may lack its newline; `at` then moves past the end of the text and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // Blank lines are counted before they are skipped, so the number in an error is the line's
    // number in the report.
    ++number;
    if (line.empty()) continue;
    JsonValue record;
    std::string why;
    if (!ParseJson(line, record, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    const std::string& kind = record["record"].text;
    if (kind == "summary") {
      SweepSummary summary;
      bool whole = true;
      if (!ReadSummary(record, summary, whole)) {
        error = "line " + std::to_string(number) + ": a summary without its scenario or schedule";
        return false;
      }
      if (!whole) {
        error = "line " + std::to_string(number) +
                ": a count that is not a whole number from 0 to 18446744073709551615";
        return false;
      }
      // Comes after the test of `whole`: a bad number reads as 0 and would be reported here as a
      // wrong sum instead of as what it is.
      if (!RunsMatchParts(summary)) {
        error = "line " + std::to_string(number) + ": " + Count(summary.runs) +
                " runs are not the seeds of the parts it names";
        return false;
      }
      summaries.push_back(summary);
    } else if (kind == "failure") {
      failures.emplace_back();
      bool whole = true;
      ReadFailure(record, failures.back(), whole);
      if (!whole) {
        error = "line " + std::to_string(number) + ": a seed that is not a whole number";
        return false;
      }
    } else if (kind != "group") {
      error = "line " + std::to_string(number) + ": no record of a sweep's report";
      return false;
    }
  }
  return true;
}

std::vector<SweepSummary> MergeSummaries(const std::vector<SweepSummary>& parts) {
  std::vector<SweepSummary> merged;
  for (const SweepSummary& part : parts) {
    // The bound and the number of parts must agree too: part 1 of 2 and part 1 of 3 cover
    // different seeds, so their counts do not add up to one sweep.
    auto same = std::find_if(merged.begin(), merged.end(), [&](const SweepSummary& summary) {
      return summary.Key() == part.Key() && summary.bound == part.bound &&
             summary.parts == part.parts;
    });
    if (same == merged.end()) {
      // The first part met becomes the total that later ones are added to, and its place in the
      // list sets the order of the result.
      merged.push_back(part);
    } else {
      same->Merge(part);
    }
  }
  return merged;
}

// The sweep's verdict: a scenario proves it reached the states it exists
// to reach, a sweep says whether its outcomes still grow, its parts'
// reports are judged as one, and its report keeps each failure.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sweep/scenario.h"
#include "tests/sweep/sweep.h"
#include "tests/sweep/verdict.h"
#if !defined(_WIN32)
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/program_run.h"
#include "tests/support/json.h"
#include "tests/support/print_form.h"
#include "tests/support/scratch_folder.h"
#endif

namespace {

// A summary of `seeds` seeds of `scenario` under `schedule` in which every
// run reached each of the scenario's claims of that sweep but `missing`.
SweepSummary Reaching(const char* scenario, const char* schedule, bool faults, std::uint64_t seeds,
                      const std::string& missing) {
  // One outcome, "0", is recorded as first seen at place 0, so a summary built here counts as
  // saturated until a test adds later outcomes. Only part 0 is marked as run; a test that wants
  // several parts sets parts itself.
  SweepSummary summary;
  summary.scenario = scenario;
  summary.schedule = schedule;
  summary.faults = faults;
  summary.partsRun = {0};
  summary.seeds = seeds;
  summary.runs = seeds;
  summary.outcomes["0"] = 0;
  // The pointer is dereferenced unchecked, so the name has to be one that FindScenario knows.
  // Every claim of the scenario is walked, whichever schedule it belongs to; sorting out which
  // ones count for a sweep is left to Judge.
  for (const Claim& claim : FindScenario(scenario)->claims) {
    // The pair is the number of runs that reached the state and the place of the first one: with
    // 200 seeds it is {200, 0}, reached by all from the start.
    if (claim.state != missing) summary.states[claim.state] = {seeds, 0};
  }
  return summary;
}

// Each row leaves one claim out of an otherwise full summary and checks whether Judge misses it.
// The rows with fails set to false matter as much as the others: they hold that a claim is not
// demanded of a schedule or a fault setting it was not made for.
TEST(SweepVerdictTest, AClaimedStateThatNoRunReachedFailsTheSweep) {
  // The flag judged says whether the verdict may pass or fail the claims at all, and fails whether
  // the missing claim is then held against the sweep. Judged without failing means the claim does
  // not apply to that sweep; neither means there was too little to judge, as with 99 seeds.
  const struct {
    const char* scenario;
    const char* schedule;
    bool faults;
    std::uint64_t seeds;
    const char* missing;
    bool judged;
    bool fails;
  } cases[] = {
      {"stop-print", "walk", false, 200, "stop cut a page", true, true},
      {"stop-print", "walk", false, 200, "stop after a whole page", true, true},
      {"stop-print", "pct", true, 500, "stop before a first line", true, true},
      // A machine's stop lands between pages: a cut page is not claimed of it.
      {"stop-print", "machine", false, 1000, "stop cut a page", true, false},
      {"burst", "machine", false, 1000, "queue full", true, true},
      {"whole-run", "machine", false, 1000, "class B", true, true},
      {"whole-run", "walk", false, 1000, "class B", true, false},
      // Fewer seeds than prove anything: told, not judged.
      {"stop-print", "walk", false, 99, "stop cut a page", false, false},
      // Each kind of fault is claimed of a sweep with faults only.
      {"worker-end", "walk", true, 500, "fault: thread start", true, true},
      {"worker-end", "walk", false, 500, "fault: thread start", true, false},
      // The bounded search answers only for the claims of each single fault.
      {"large-input", "bounded", true, 103, "input failed after a page printed", true, true},
      {"large-input", "bounded", false, 103, "job waited behind another", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.schedule + (c.faults ? " faults " : " ") +
                 std::to_string(c.seeds) + " seeds without " + c.missing);
    const Verdict verdict = Judge(Reaching(c.scenario, c.schedule, c.faults, c.seeds, c.missing));
    EXPECT_EQ(verdict.judged, c.judged);
    // The whole list is compared, not just searched, so a second claim reported by mistake fails
    // the row too: all others were filled in by Reaching.
    EXPECT_EQ(verdict.neverReached,
              c.fails ? std::vector<std::string>{c.missing} : std::vector<std::string>{});
    std::string lines;
    for (const std::string& line : verdict.lines) lines += line + "\n";
    // Both sides are truth values, so one check demands the line where the row fails and its
    // absence where it does not. The newline in the pattern ties the name to the end of its line.
    EXPECT_EQ(lines.find("  NEVER REACHED: " + std::string(c.missing) + "\n") != std::string::npos,
              c.fails)
        << lines;
  }
}

// Judge's first line is checked as one summary is changed step by step, so each expectation rests
// on the changes before it.
TEST(SweepVerdictTest, OutcomesFirstSeenInTheLastTenthSayTheSweepStillGrows) {
  // Places count from 0, so of 1000 seeds the last tenth is 900 to 999. An outcome first seen at
  // 899 falls just outside it and the sweep is saturated.
  SweepSummary summary = Reaching("worker-end", "walk", false, 1000, "");
  summary.outcomes = {{"a", 0}, {"b", 899}};
  EXPECT_EQ(Judge(summary).lines.front(),
            "  verdict: 1000 seeds, 2 distinct outcomes, 0 first seen in the last tenth "
            "(saturated)");
  // The other side of the border: place 900 is the first of the last tenth, and one such outcome
  // is enough to call the sweep growing.
  summary.outcomes["c"] = 900;
  EXPECT_EQ(Judge(summary).lines.front(),
            "  verdict: 1000 seeds, 3 distinct outcomes, 1 first seen in the last tenth "
            "(still growing)");
  // Two parts are now expected while partsRun still holds only part 0, so the line about growth
  // gives way to the one about a part alone.
  summary.parts = 2;
  EXPECT_EQ(Judge(summary).lines.front(),
            "  verdict: a part alone; the parts' reports together are judged");
  // A bounded search is measured by its runs and not by seeds, hence 0 seeds here; the line takes
  // its 99991 from runs and its 2 from bound.
  SweepSummary bounded = Reaching("worker-end", "bounded", false, 0, "");
  bounded.bound = 2;
  bounded.runs = 99991;
  EXPECT_EQ(Judge(bounded).lines.front(),
            "  verdict: complete: every schedule within 2 deviations run (99991)");
}

// The two parts differ on purpose: only the second reached the cut page, and each has its own
// first places for outcomes, so the merge has to combine the fields rather than keep one part's.
TEST(SweepVerdictTest, PartsMergeOnceEachAndTheirPictureDrawsEachSchedule) {
  // Part 0 of 2 ran 100 of the sweep's 200 seeds; seeds stays the size of the whole sweep while
  // runs is the part's own share.
  SweepSummary first = Reaching("stop-print", "walk", false, 200, "stop cut a page");
  first.parts = 2;
  first.runs = 100;
  SweepSummary second = first;
  second.partsRun = {1};
  // Three runs of this part reached the state, the first at place 151. Since the first part never
  // did, the merged entry has to be exactly this one.
  second.states["stop cut a page"] = {3, 151};
  // Outcome "0" comes later here, at 7, than in the first part, at 0, so a merge that let the last
  // part win would give 7. Outcome "1" is new, which makes two for the walk in the picture.
  second.outcomes = {{"0", 7}, {"1", 199}};
  SweepSummary machine = Reaching("stop-print", "machine", false, 200, "");
  // The second part is handed in twice. Runs must come to 100 + 100 = 200 and not 300, and the
  // machine schedule must stay a summary of its own, which gives two in all.
  const std::vector<SweepSummary> merged = MergeSummaries({first, second, second, machine});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].runs, 200u) << "the second part counted once";
  EXPECT_EQ(merged[0].states.at("stop cut a page").runs, 3u);
  EXPECT_EQ(merged[0].states.at("stop cut a page").first, 151u);
  EXPECT_EQ(merged[0].outcomes.at("0"), 0u) << "an outcome's first place is its earliest";
  EXPECT_TRUE(Judge(merged[0]).neverReached.empty());
  EXPECT_FALSE(Judge(first).judged) << "a part alone is not judged";
  const std::string svg = VerdictSvg(merged);
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  for (const char* drawn :
       {">walk</text>", ">machine</text>", ">stop-print</text>",
        "<title>stop-print walk: 2</title>", "<title>stop-print machine: 1</title>"}) {
    EXPECT_NE(svg.find(drawn), std::string::npos) << drawn;
  }
  EXPECT_NE(VerdictSvg({}).find("no sweep was run"), std::string::npos);
}

// A machine schedule's classes are split by the machine each seed drew, in
// its lines and in its report, and two parts' splits add up.
TEST(SweepVerdictTest, TheClassesAreSplitByTheMachineEachSeedDrew) {
  // The 4 seeds are shared unevenly below, three results in one part and one in the other. Runs is
  // cleared because Reaching set it to 4 and this test feeds in its own results.
  SweepSummary part = Reaching("whole-run", "machine", false, 4, "");
  part.parts = 2;
  part.runs = 0;
  // The lambda holds the variable part by reference, so it adds to whatever summary that variable
  // contains at the time of the call. The swaps further down rely on this.
  const auto take = [&part](const char* machine, const char* kind) {
    SeedResult result;
    result.machine = machine;
    result.outcomeClass = kind;
    part.Take(0, result);
  };
  take("idle, 15 CPUs", "A");
  take("idle, 15 CPUs", "A");
  take("busy, 2 CPUs", "B");
  // The copy brings the three results already taken with it. Its classes, their split by machine
  // and its runs are cleared so that those results are not counted again in the merge.
  SweepSummary other = part;
  other.partsRun = {1};
  other.classesByMachine.clear();
  other.classes.clear();
  other.runs = 0;
  // Swapped in, the second part receives the next result through the same lambda; the second swap
  // puts both back, so part again holds three results and other one.
  std::swap(part, other);
  take("busy, 2 CPUs", "A");
  std::swap(part, other);
  const std::vector<SweepSummary> merged = MergeSummaries({part, other});
  ASSERT_EQ(merged.size(), 1u);
  // The busy machine got its B from one part and its A from the other, hence 50 % each, while both
  // idle results are A. Machines come out in order of name, not in the order taken, and a class
  // that a machine never showed is left out instead of told as 0 %.
  EXPECT_EQ(MachineLines(merged[0]),
            "  busy, 2 CPUs: 2 seeds, A 50.0 %, B 50.0 %\n"
            "  idle, 15 CPUs: 2 seeds, A 100.0 %\n");
  std::vector<SweepSummary> read;
  std::vector<FailureRecord> failures;
  std::string error;
  // The merged summary is written and read back, so a split lost or changed on its way through the
  // report shows in the comparison below.
  ASSERT_TRUE(ReadReport(SummaryJson(merged[0]), read, failures, error)) << error;
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].classesByMachine, merged[0].classesByMachine);
  EXPECT_EQ(MachineLines(Reaching("whole-run", "walk", false, 4, "")), "")
      << "a schedule that models no machine splits nothing";
}

// Each search and each claim never reached is told on a line of its own,
// and a line longer than the picture goes on beneath it.
TEST(SweepVerdictTest, ThePictureTellsEachSearchOnALineWithinItsWidth) {
  SweepSummary plain = Reaching("stop-print", "bounded", false, 0, "");
  plain.bound = 2;
  plain.runs = 38352;
  // The states Reaching filled in are replaced by a single one, which together with its single
  // outcome gives the "1 outcomes, 1 states" of the expected lines.
  plain.states = {{"second worker", {38352, 0}}};
  // The same scenario and schedule with faults is a different search: it has to get its own line
  // and its own bound, and not be folded into the one without.
  SweepSummary faults = plain;
  faults.faults = true;
  faults.bound = 1;
  faults.runs = 24620;
  SweepSummary walk = Reaching("stop-print", "walk", false, 200, "stop cut a page");
  const std::string svg = VerdictSvg({plain, faults, walk});
  for (const char* line : {">bounded within 2: 38352 schedules, complete, 1 outcomes, 1 states<",
                           ">bounded within 1 with each single fault: 24620 schedules, complete, "
                           "1 outcomes, 1 states<",
                           ">stop-print walk never reached stop cut a page<"}) {
    EXPECT_NE(svg.find(line), std::string::npos) << line;
  }
  // With its states cleared the sweep misses every claim made of it, which gives the picture the
  // most words to place.
  SweepSummary missing = Reaching("burst", "walk", false, 200, "");
  missing.states.clear();
  const std::string many = VerdictSvg({missing});
  // Visits each text element of the picture in turn; at + 1 moves the search past the one just
  // seen, without which the loop would not end.
  for (std::size_t at = many.find("<text"); at != std::string::npos;
       at = many.find("<text", at + 1)) {
    const std::size_t end = many.find("</text>", at);
    // Searching backwards from the closing tag finds the end of the opening tag, whatever
    // attributes it carries; the text starts one character later. Its length is then end - start,
    // counted in bytes.
    const std::size_t start = many.rfind('>', end) + 1;
    EXPECT_LE(end - start, 150u) << many.substr(start, end - start);
  }
  std::size_t lines = 0;
  // Counted by the words each line starts with, so two claims run together on one line would lower
  // the count.
  for (std::size_t at = many.find(">burst walk never reached "); at != std::string::npos;
       at = many.find(">burst walk never reached ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 5u) << "each of the five claims of the burst's walk on a line of its own";
}

// Beside each scenario's charts, each sweep's verdict in words, and the
// claims: those reached with the fewest runs that reached them, those not
// in red with the sweeps that missed them; the title says whether all
// passed.
TEST(SweepVerdictTest, ThePictureSaysEachSweepsVerdictAndItsClaims) {
  // Of 200 seeds the last tenth starts at place 180, so the outcome at 195 makes this sweep
  // growing. It still passes: growth is told in the verdict but does not fail a sweep.
  SweepSummary walk = Reaching("stop-print", "walk", false, 200, "");
  walk.outcomes = {{"0", 0}, {"1", 195}};  // found in the last tenth
  // One missed claim fails this sweep, which makes the title's "1 of 2"; the walk beside it is
  // unaffected.
  SweepSummary pct = Reaching("stop-print", "pct", false, 200, "stop cut a page");
  const std::string svg = VerdictSvg({walk, pct});
  // The angle brackets around each expected text belong to the tags before and after it, so it has
  // to be the whole content of an element and not a piece of a longer line.
  for (const char* said :
       {">printsim_sweep: distinct outcomes and reached states against seeds, 1 of 2 sweeps "
        "FAILED<",
        ">walk  200 seeds: pass, growing: 1 new in the last tenth<",
        ">pct  200 seeds: FAIL, 1 claims never reached<", ">not reached: stop cut a page, by pct<",
        ">200 seeds (log scale)<"}) {
    EXPECT_NE(svg.find(said), std::string::npos) << said;
  }
  // The list of reached claims is still drawn although one sweep missed a claim: the other claims
  // were reached by both.
  EXPECT_NE(svg.find(">claims reached by every sweep claimed of, at least this often:<"),
            std::string::npos);
  const std::string passed = VerdictSvg({walk});
  EXPECT_NE(passed.find(", every sweep passed<"), std::string::npos);
  // With its only outcome at place 0, nothing new falls in the last tenth, and the same sweep
  // reads as saturated.
  SweepSummary saturated = walk;
  saturated.outcomes = {{"0", 0}};
  EXPECT_NE(VerdictSvg({saturated}).find(">walk  200 seeds: pass, saturated<"), std::string::npos);
}

#if !defined(_WIN32)
// An empty name gives the folder itself with a separator at its end, which the tests below use as
// a path that cannot be a file.
std::string InTemp(const std::string& name) { return (ProcessTempFolder() / name).string(); }

// The arguments are read by a shell, so a caller quotes what needs it and may end them with
// redirections such as 2>&1.
ProgramRun Sweep(const std::string& arguments) {
  return RunProgramIn(std::filesystem::temp_directory_path(), PRINTSIM_SWEEP_EXECUTABLE, arguments,
                      "/dev/null");
}

// The records of a report, as a reader of JSON lines takes them.
std::vector<JsonValue> Records(const std::string& path) {
  // This function returns a value, and GoogleTest's ASSERT macros only work where nothing is
  // returned. So a line that does not parse fails the test through EXPECT, and its record is added
  // all the same.
  std::vector<JsonValue> records;
  for (const std::string& line : SplitLines(ReadBytes(path))) {
    JsonValue record;
    std::string error;
    EXPECT_TRUE(ParseJson(line, record, error)) << error << ": " << line;
    records.push_back(record);
  }
  return records;
}

// The same scenario is swept on both sides of the threshold, to show that the judgement reaches
// the exit status a build step would look at.
TEST(SweepVerdictTest, AScenarioThatNeverReachesItsClaimFailsAsAProcess) {
  // 100 seeds are the fewest that are judged, so the missed claim turns into exit 1 even though no
  // run violated anything.
  const ProgramRun never = Sweep("--scenario never-full --schedule walk --seeds 100");
  EXPECT_EQ(never.status, 1) << never.output;
  EXPECT_NE(never.output.find("never-full      walk 100 seeds: 0 violated, 1 outcomes, "),
            std::string::npos)
      << never.output;
  EXPECT_NE(never.output.find("\n  NEVER REACHED: queue full\n"), std::string::npos)
      << never.output;
  // With 20 seeds the same miss is told in small letters as "not reached" and the exit status
  // stays 0.
  const ProgramRun few = Sweep("--scenario never-full --schedule walk --seeds 20");
  EXPECT_EQ(few.status, 0) << few.output;
  EXPECT_NE(few.output.find("\n  not reached: queue full\n  claims not judged: 20 seeds, under "
                            "100\n"),
            std::string::npos)
      << few.output;
}

// What --verdict is handed by mistake or by hand: refused by name (exit 2)
// when it is no report, failed (exit 1) when a part is missing, empty or
// told twice; a report or picture that cannot be written is said before the
// first seed.
TEST(SweepVerdictTest, BadReportsAreRefusedAndMissingOrDoubledPartsFail) {
  const std::string part = InTemp("printsim-verdict-bad-part0.jsonl");
  // Half of 150 seeds is 75 runs. The part exits 0 although it never filled the queue, because
  // claims are not judged on a part alone.
  ASSERT_EQ(
      Sweep("--scenario never-full --schedule walk --seeds 150 --part 0/2 --report " + part).status,
      0);
  const std::string report = ReadBytes(part);
  // Changes the first place where the text occurs, leaving the rest of the report valid, so that
  // each refusal has a single cause. If the text is absent the test fails and the report comes
  // back unchanged, as replacing at npos would throw.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = report;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string runs = "\"runs\":75";
  // Parts count from 0, so of two parts [2] is out of range. [0,1] is in range but claims both
  // halves, 150 seeds, against 75 runs. 18446744073709551616 is one more than 64 bits hold. Only
  // the empty file exits 1: it is read as a part that is missing, not as something that is no
  // report.
  const struct {
    const char* what;
    std::string text;  // the report handed in; "" for an empty file
    int status;
    std::string said;  // the start of what standard error says after the name
  } cases[] = {
      {"deeply nested", std::string(30000, '['), 2, "line 1: nested deeper than 200"},
      {"a negative count", edited(runs, "\"runs\":-5"), 2, "line 1: a count that is not"},
      {"an infinite count", edited(runs, "\"runs\":1e999"), 2,
       "line 1: number overflow parsing '1e999'"},
      {"a count past 2^64", edited(runs, "\"runs\":18446744073709551616"), 2,
       "line 1: a count that is not"},
      {"a part outside the parts", edited("\"partsRun\":[0]", "\"partsRun\":[2]"), 2,
       "line 1: a count that is not"},
      {"a part it never ran", edited("\"partsRun\":[0]", "\"partsRun\":[0,1]"), 2,
       "line 1: 75 runs are not the seeds of the parts it names"},
      {"empty", "", 1, "holds no sweep: its part is missing"},
  };
  const std::string bad = InTemp("printsim-verdict-bad.jsonl");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the sweep opens it. Opening it also drops what the previous case wrote.
    std::ofstream(bad, std::ios::binary) << c.text;
    // The order of the redirections counts: standard error is first sent to where the output is
    // captured, and only then is standard output thrown away. The other way round both would be
    // lost.
    const ProgramRun run = Sweep("--verdict " + bad + " 2>&1 >/dev/null");
    EXPECT_EQ(run.status, c.status) << run.output;
    const std::string head = "printsim_sweep: --verdict: " + bad + ": " + c.said;
    EXPECT_EQ(run.output.substr(0, head.size()), head) << run.output;
  }
  const ProgramRun folder = Sweep("--verdict " + InTemp("") + " 2>&1 >/dev/null");
  EXPECT_EQ(folder.status, 2) << folder.output;
  EXPECT_NE(folder.output.find(": not a file of a report\n"), std::string::npos) << folder.output;
  // Read alone, the report is well formed but covers one part of two, so the result is a failure,
  // exit 1, and not a refusal.
  const ProgramRun alone = Sweep("--verdict " + part);
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.output.find("  MISSING PARTS: 1 of 2 reported\n"), std::string::npos)
      << alone.output;
  const ProgramRun twice = Sweep("--verdict " + part + " " + part + " 2>&1");
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.output.find("part 0/2 of never-full walk is in two reports"), std::string::npos)
      << twice.output;
  // One target lies in a folder that does not exist and the other is itself a folder, so neither
  // can be opened as a file.
  for (const std::string& target : {std::string("/nonexistent/r.jsonl"), InTemp("")}) {
    const ProgramRun early =
        Sweep("--scenario never-full --schedule walk --seeds 10 --picture " + target + " 2>&1");
    EXPECT_EQ(early.status, 1) << early.output;
    // Both streams are captured together, so finding the message at the very start of the output
    // proves that no line about a sweep came before it.
    EXPECT_EQ(early.output.rfind("printsim_sweep: --picture: " + target + ": ", 0), 0u)
        << "said before any seed: " << early.output;
  }
  std::filesystem::remove(part);
  std::filesystem::remove(bad);
}

// Interrupted, the sweep finishes the run in flight, writes the report of
// what ran, says how far it got, and ends by the signal, leaving no folder
// of its own behind.
TEST(SweepVerdictTest, AnInterruptedSweepKeepsWhatRan) {
  // The child gets this folder as its TMPDIR, so whatever it leaves behind can be seen by listing
  // the folder afterwards.
  const ScratchFolder temp;
  const std::string report = InTemp("printsim-verdict-interrupted.jsonl");
  const std::string picture = InTemp("printsim-verdict-interrupted.svg");
  // A report left by an earlier run would otherwise be read below as if this sweep had written it.
  std::filesystem::remove(report);
  // The child's arguments and environment are made before the fork: the
  // child only execs.
  std::vector<std::string> words = {PRINTSIM_SWEEP_EXECUTABLE,
                                    "--scenario",
                                    "whole-run",
                                    "--scenario",
                                    "never-full",
                                    "--schedule",
                                    "walk",
                                    "--seeds",
                                    "100000000",
                                    "--report",
                                    report,
                                    "--picture",
                                    picture};
  // These pointers lead into the strings of words, which must therefore not be changed or go out
  // of scope before the exec. The null at the end is how execve finds the end of the list.
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  std::string tmpdir = "TMPDIR=" + temp.path().string();
  std::vector<char*> environment;
  // Any TMPDIR of the test's own is left out before the new one is added, since with two entries
  // of the same name it would be open which one the child takes.
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).rfind("TMPDIR=", 0) != 0) environment.push_back(*variable);
  }
  environment.push_back(tmpdir.data());
  environment.push_back(nullptr);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execve(arguments[0], arguments.data(), environment.data());
    // Reached only if the exec fails. _exit ends the child at once, without running the exit
    // handlers or flushing the buffers it copied from the test process.
    _exit(127);
  }
  // The parent must give up its own writing end: as long as one is open, the read loop below gets
  // no end of file, even after the child is gone.
  close(out[1]);
  // Once the sweep catches SIGINT (Linux tells it in the process's status),
  // it is sweeping: the first sweep has a hundred million seeds to go.
  const std::string statusFile = "/proc/" + std::to_string(child) + "/status";
  bool catching = false;
  // Up to 500 tries with 10 ms between them, about five seconds in all, before the test gives up
  // on the child.
  for (int i = 0; i < 500 && !catching; ++i) {
    // Opened anew on each try, since the file shows the state at the time it is read. If it cannot
    // be opened the inner loop does nothing and the wait goes on.
    std::ifstream in(statusFile);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("SigCgt:", 0) == 0) {
        // The field is a hexadecimal mask in which signal n has bit n - 1. SIGINT is 2, so a mask
        // of 2 shifted right by one leaves 1: caught. Sending the signal before that bit is set
        // would simply end the child with nothing written.
        catching = (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1) != 0;
      }
    }
    // Polling no descriptors at all is just a sleep of 10 ms.
    if (!catching) poll(nullptr, 0, 10);
  }
  ASSERT_TRUE(catching) << "the sweep never set its handler";
  std::string said;
  kill(child, SIGINT);
  char buffer[4096];
  // Reads until the child closes its end. This comes before waitpid, because a child blocked on a
  // full pipe would never end.
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The status must show death by SIGINT and not an ordinary exit code, so that a shell or runner
  // above it sees an interruption.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_NE(said.find("\ninterrupted by SIGINT: 1 of 2 sweeps ran"), std::string::npos) << said;
  EXPECT_EQ(said.rfind("whole-run       walk ", 0), 0u) << said;
  EXPECT_NE(said.find(" seeds (interrupted): 0 violated"), std::string::npos) << said;
  EXPECT_EQ(temp.Names(), std::set<std::string>{});
  std::string error;
  std::vector<SweepSummary> summaries;
  std::vector<FailureRecord> failures;
  ASSERT_TRUE(ReadReport(ReadBytes(report), summaries, failures, error)) << error;
  ASSERT_EQ(summaries.size(), 1u) << "the sweep in flight judged on the seeds it ran";
  EXPECT_EQ(summaries[0].scenario, "whole-run");
  // An interrupted sweep records as its seeds the number that ran, not the hundred million asked
  // for, so its claims are judged against the runs there were.
  EXPECT_EQ(summaries[0].runs, summaries[0].seeds);
  EXPECT_LT(summaries[0].seeds, 100000000u);
  EXPECT_TRUE(summaries[0].interrupted);
  EXPECT_NE(ReadBytes(picture).find("whole-run walk interrupted: "), std::string::npos);
  std::filesystem::remove(report);
  std::filesystem::remove(picture);
}

// Help and the version answer on standard output, exit 0; a part asked for
// twice, by --part and by a runner's sharding, is refused rather than one
// of them silently winning.
TEST(SweepVerdictTest, HelpVersionAndAPartAskedTwice) {
  const ProgramRun help = Sweep("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: printsim_sweep ", 0), 0u) << help.output;
  const ProgramRun version = Sweep("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("printsim_sweep ") + PRINTSIM_VERSION + "\n");
  const ProgramRun both = RunProgramIn(std::filesystem::temp_directory_path(), "env",
                                       std::string("GTEST_SHARD_INDEX=1 GTEST_TOTAL_SHARDS=2 ") +
                                           PRINTSIM_SWEEP_EXECUTABLE +
                                           " --scenario never-full --seeds 10 --part 0/3 2>&1",
                                       "/dev/null");
  EXPECT_EQ(both.status, 2);
  // The whole output is compared, so the refusal has to be its only line, with no sweep started.
  EXPECT_EQ(both.output,
            "printsim_sweep: --part and GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS (1/2): give one\n");
}

// Runs both halves as separate processes, one told its part by option and one by a runner's
// variables, then judges their reports together. Each half exits 0; only the joined sweep can
// fail.
TEST(SweepVerdictTest, PartsReportedApartAreJudgedAsOneSweep) {
  const std::string first = InTemp("printsim-verdict-part0.jsonl");
  const std::string second = InTemp("printsim-verdict-part1.jsonl");
  const std::string status = InTemp("printsim-verdict-shard-status");
  const std::string merged = InTemp("printsim-verdict-merged.jsonl");
  const std::string picture = InTemp("printsim-verdict.svg");
  // The test later checks that this file exists, which one left from an earlier run would satisfy
  // without the sweep having touched it.
  std::filesystem::remove(status);
  const ProgramRun part0 =
      Sweep("--scenario never-full --schedule walk --seeds 150 --part 0/2 --report " + first);
  EXPECT_EQ(part0.status, 0) << part0.output;
  EXPECT_NE(part0.output.find("walk 75 seeds (part 0/2): 0 violated"), std::string::npos)
      << part0.output;
  EXPECT_NE(part0.output.find("  verdict: a part alone"), std::string::npos) << part0.output;
  // A test runner that shards gives the part, and is told the sweep knows.
  const ProgramRun part1 =
      RunProgramIn(std::filesystem::temp_directory_path(), "env",
                   "GTEST_SHARD_INDEX=1 GTEST_TOTAL_SHARDS=2 GTEST_SHARD_STATUS_FILE=" + status +
                       " " + PRINTSIM_SWEEP_EXECUTABLE +
                       " --scenario never-full --schedule walk --seeds 150 "
                       "--report " +
                       second,
                   "/dev/null");
  EXPECT_EQ(part1.status, 0) << part1.output;
  EXPECT_TRUE(std::filesystem::exists(status));
  // Together, 150 seeds never filled the queue.
  const ProgramRun together =
      Sweep("--verdict " + first + " " + second + " --report " + merged + " --picture " + picture);
  EXPECT_EQ(together.status, 1) << together.output;
  EXPECT_NE(together.output.find("never-full      walk 150 seeds (2 parts): 0 violated"),
            std::string::npos)
      << together.output;
  EXPECT_NE(together.output.find("\n  NEVER REACHED: queue full\n"), std::string::npos);
  const std::vector<JsonValue> records = Records(merged);
  // With no violation there are no failure records, and the two parts have become one summary, so
  // a single line remains.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["record"].text, "summary");
  EXPECT_EQ(records[0]["runs"].number, 150);
  EXPECT_EQ(records[0]["partsRun"].items.size(), 2u);
  EXPECT_EQ(records[0]["neverReached"].items.at(0).text, "queue full");
  EXPECT_EQ(records[0]["states"]["job printed"]["runs"].number, 150);
  EXPECT_EQ(ReadBytes(picture).rfind("<?xml", 0), 0u);
  const ProgramRun broken = Sweep("--verdict " + picture);
  EXPECT_EQ(broken.status, 2) << "a picture is no report: " << broken.output;
  for (const std::string& file : {first, second, status, merged, picture}) {
    std::filesystem::remove(file);
  }
}

// Checks the failure records field by field, then that the group for their violation counts
// exactly those failures.
TEST(SweepVerdictTest, AReportKeepsEachFailureAndGroupsThemByViolation) {
  const std::string report = InTemp("printsim-verdict-failures.jsonl");
  const std::string stories = InTemp("printsim-verdict-stories");
  const ProgramRun run = Sweep("--scenario check-then-act --schedule walk --seeds 60 --stories " +
                               stories + " --report " + report);
  EXPECT_EQ(run.status, 1) << run.output;
  // Counts the failure records as they go by. The comparison with the group's number works only
  // because groups come after the failures in the report.
  int failures = 0;
  for (const JsonValue& record : Records(report)) {
    if (record["record"].text == "failure") {
      ++failures;
      EXPECT_EQ(record["scenario"].text, "check-then-act");
      EXPECT_EQ(record["schedule"].text, "walk");
      EXPECT_EQ(record["faults"].text, "none");
      // Each violation carries the step at which it happened, but the group's name below does not,
      // so the same race at different steps falls into one group.
      EXPECT_EQ(record["violations"].items.at(0).text.rfind("two workers at once (step ", 0), 0u);
      // Numbers are read from JSON as floating point. The cast makes seed 7 print as "7"; without
      // it the text would be "7.000000" and never match the command.
      EXPECT_NE(
          record["replay"].text.find(" --scenario check-then-act --schedule walk --seed " +
                                     std::to_string(static_cast<long long>(record["seed"].number))),
          std::string::npos);
      EXPECT_TRUE(std::filesystem::exists(record["trace"].text)) << record["trace"].text;
      EXPECT_TRUE(std::filesystem::exists(record["timeline"].text));
    }
    if (record["record"].text == "group" && record["violation"].text == "two workers at once") {
      EXPECT_EQ(record["failures"].number, failures) << "grouped after the failures";
      EXPECT_EQ(record["runs"].items.at(0).text.rfind("check-then-act walk seed ", 0), 0u);
    }
  }
  EXPECT_GE(failures, 1);
  EXPECT_LE(failures, 4) << "the first few are told and kept";
  std::filesystem::remove(report);
  std::filesystem::remove_all(stories);
}

// Takes the replay command out of the sweep's own output and runs it, so what is tested is the
// very text a user would copy.
TEST(SweepVerdictTest, EachSingleFaultBesideTheBoundedSearchFindsTheCarelessCopy) {
  const Scenario& careless = *FindScenario("careless-copy");
  EXPECT_FALSE(EachSingleFault(careless).empty());
  const std::string stories = InTemp("printsim-verdict-each-fault");
  // Bound 0 allows no deviation, so the schedule is the same one throughout and only the single
  // fault differs from run to run.
  const ProgramRun run = Sweep(
      "--scenario careless-copy --schedule bounded --bound 0 --fault-each --stories " + stories);
  EXPECT_EQ(run.status, 1) << run.output;
  const size_t replay = run.output.find("  replay: ");
  ASSERT_NE(replay, std::string::npos) << run.output;
  // The label before the command is 10 characters long, so the command starts 10 after it and runs
  // to the end of the line.
  const std::string command =
      run.output.substr(replay + 10, run.output.find('\n', replay) - replay - 10);
  EXPECT_NE(command.find(" --fault-list "), std::string::npos) << command;
  EXPECT_NE(command.find(" --deviations none"), std::string::npos) << command;
  // The first space parts the program from its arguments, so this works only while the program's
  // path has none.
  const size_t space = command.find(' ');
  const ProgramRun again =
      RunProgramIn(std::filesystem::temp_directory_path(), command.substr(0, space),
                   command.substr(space + 1) + " --stories " + stories, "/dev/null");
  EXPECT_EQ(again.status, 1) << again.output;
  EXPECT_NE(again.output.find("VIOLATION careless-copy deviations none (bounded, faults):"),
            std::string::npos)
      << again.output;
  std::filesystem::remove_all(stories);
}

// A limit on threads that leaves --system-threads too few is said, before
// any run, instead of aborting inside one.
TEST(SweepVerdictTest, SystemThreadsUnderALimitOnThreadsAreRefusedBeforeTheRuns) {
  // A command to be put before another one so that it runs as an ordinary user. Root has to be
  // dropped because the limit on processes does not bind it; as root with no such command the test
  // would prove nothing.
  const std::string asUser = UnprivilegedCommand();
  if (asUser.empty() && geteuid() == 0) GTEST_SKIP() << "no way to drop root here";
  if (!kProcessLimitsHold) GTEST_SKIP() << "the sanitizers need threads of their own";
  const std::filesystem::path folder = InTemp("printsim-verdict-nproc");
  // Cleared first because copy_file refuses to overwrite, so a copy left by an earlier run would
  // make it throw.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The program is copied into a folder open to everyone, since the user it runs as may have no
  // way into the build folder.
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  const std::string copy = (folder / "printsim_sweep").string();
  std::filesystem::copy_file(PRINTSIM_SWEEP_EXECUTABLE, copy);
  // The limit of 3 counts threads as well as processes, and counts them for the whole user, so
  // what is left for the sweep depends on what that user already runs. That is why the message is
  // checked only up to its number.
  const ProgramRun limited =
      RunProgramIn(folder, "env",
                   asUser + "prlimit --nproc=3 '" + copy +
                       "' --scenario burst --schedule walk --seeds 3 --system-threads",
                   "/dev/null", "2>&1");
  EXPECT_EQ(limited.status, 2) << limited.output;
  EXPECT_NE(limited.output.find("printsim_sweep: --system-threads: only "), std::string::npos)
      << limited.output;
  EXPECT_EQ(limited.output.find("CRASH"), std::string::npos) << limited.output;
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace

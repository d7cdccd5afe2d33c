// The seed sweep itself: it finds a race that only an unlucky interleaving
// exposes, with a random walk and with priorities, replays it from its seed,
// and holds on the product's scenarios.
#include "tests/sweep/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/standard_output.h"
#include "sim/testing/memory_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/sweep/checks.h"
#include "tests/sweep/search.h"
#include "tests/sweep/workload.h"
#if !defined(_WIN32)
#include <filesystem>

#include "tests/program_run.h"
#include "tests/support/json.h"
#include "tests/support/print_form.h"
#endif

namespace {

using sim::Schedule;

// A worker's role taken in two lock blocks: the first seed whose run shows
// two workers, or 0.
std::uint64_t FirstRacingSeed(Schedule schedule, SeedResult& result) {
  const Scenario& racy = *FindScenario("check-then-act");
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    result = RunSeed(racy, {seed, schedule});
    if (!result.violations.empty()) return seed;
  }
  return 0;
}

TEST(SweepTest, FindsACheckThenActRaceAndReplaysItFromItsSeed) {
  const Scenario& racy = *FindScenario("check-then-act");
  EXPECT_FALSE(racy.mustHold);
  for (Schedule schedule : {Schedule::kRandomWalk, Schedule::kPriorities}) {
    SeedResult found;
    const std::uint64_t seed = FirstRacingSeed(schedule, found);
    ASSERT_NE(seed, 0u) << sim::ScheduleName(schedule);
    ASSERT_FALSE(found.violations.empty());
    EXPECT_EQ(found.violations[0].rfind("two workers at once (step ", 0), 0u)
        << found.violations[0];
    const SeedResult replayed = RunSeed(racy, {seed, schedule});
    EXPECT_EQ(replayed.violations, found.violations);
    EXPECT_EQ(replayed.transcript, found.transcript);
    EXPECT_EQ(replayed.steps, found.steps);
    // Recorded, the seed runs the same interleaving: what its story shows.
    const SeedResult recorded = RunSeed(racy, {seed, schedule}, true);
    EXPECT_EQ(recorded.transcript, found.transcript);
    EXPECT_EQ(recorded.steps, found.steps);
    EXPECT_EQ(ReplayCommand(racy, {seed, schedule}).substr(0, 1), "/");
    EXPECT_NE(ReplayCommand(racy, {seed, schedule})
                  .find(std::string(" --scenario check-then-act --schedule ") +
                        sim::ScheduleName(schedule) + " --seed " + std::to_string(seed)),
              std::string::npos);
  }
}

#if !defined(_WIN32)
// A seed that does not decide its run alone is told when it runs twice,
// and a share of the seeds is what a part asks for.
TEST(SweepTest, RunTwiceASeedMustRepeatItselfAndAPartRunsItsShare) {
  const std::string sweep = PRINTSIM_SWEEP_EXECUTABLE;
  const ProgramRun twice = RunProgramIn(
      std::filesystem::temp_directory_path(), sweep,
      "--scenario unrepeatable --schedule walk --seeds 3 --twice 1 --stories /dev/null",
      "/dev/null");
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.output.find("VIOLATION unrepeatable seed 1 (walk):\n  run again, the seed made "
                              "other choices or printed otherwise\n"),
            std::string::npos)
      << twice.output;
  EXPECT_EQ(twice.output.find("seed 2 (walk)"), std::string::npos) << "only the first ran twice";
  // Its replay runs it twice again, and fails again.
  const std::string replayed = " --scenario unrepeatable --schedule walk --seed 1 --twice 1\n";
  EXPECT_NE(twice.output.find(replayed), std::string::npos) << twice.output;
  const ProgramRun again =
      RunProgramIn(std::filesystem::temp_directory_path(), sweep,
                   "--scenario unrepeatable --schedule walk --seed 1 --twice 1 --stories /dev/null",
                   "/dev/null");
  EXPECT_EQ(again.status, 1) << again.output;
  const ProgramRun part = RunProgramIn(std::filesystem::temp_directory_path(), sweep,
                                       "--scenario worker-end --schedule walk --seeds 10 "
                                       "--twice 2 --part 2/4",
                                       "/dev/null");
  EXPECT_EQ(part.status, 0);
  EXPECT_NE(part.output.find("worker-end      walk 2 seeds (part 2/4): 0 violated"),
            std::string::npos)
      << part.output;
  EXPECT_NE(part.output.find("2 of 2 run twice alike"), std::string::npos) << part.output;
  const ProgramRun shard = RunProgramIn(std::filesystem::temp_directory_path(), "env",
                                        "GTEST_SHARD_INDEX=1 GTEST_TOTAL_SHARDS=3 '" + sweep +
                                            "' --scenario worker-end --schedule walk --seeds 10",
                                        "/dev/null");
  EXPECT_NE(shard.output.find("walk 3 seeds (part 1/3)"), std::string::npos) << shard.output;
}

// An option that cannot do what it says is refused with its name, the
// value and what it takes, before anything runs; none is ignored.
TEST(SweepTest, AnOptionItCannotHonourIsRefusedByName) {
  const struct {
    const char* arguments;
    const char* said;
  } cases[] = {
      {"--part 1/1", "--part: '1/1' is refused: it takes I/N"},
      {"--bound 5", "--bound: '5' is refused: it takes 0 to 4 deviations"},
      {"--seeds 0", "--seeds: '0' is refused"},
      {"--scenario nothing", "--scenario: 'nothing' is refused: it takes one of whole-run"},
      {"--fault-list output-write:0:28", "--fault-list: 'output-write:0:28' is refused"},
      {"--fault-list output-write:1:0", "--fault-list: 'output-write:1:0' is refused"},
      {"--stories ''", "--stories: '' is refused: it takes a folder's name"},
      {"--schedule sometimes", "--schedule: 'sometimes' is refused"},
      {"--deviations 2:1,4:1", "--deviations replays a schedule of --schedule bounded"},
      {"--schedule both --seed 3", "one run is replayed: give one --scenario and one schedule"},
      {"--scenario burst --scenario whole-run --seed 3", "one run is replayed"},
      {"--schedule bounded --seed 3", "--schedule bounded replays from --deviations, not --seed"},
      {"--first 18446744073709551615 --seeds 2",
       "--first and --seeds: the seeds would pass 18446744073709551615"},
      {"--seeds", "--seeds takes a value after it"},
  };
  const std::string sweep = PRINTSIM_SWEEP_EXECUTABLE;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments);
    const ProgramRun run = RunProgramIn(std::filesystem::temp_directory_path(), sweep,
                                        test.arguments, "/dev/null", "2>&1");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(std::string("printsim_sweep: ") + test.said), std::string::npos)
        << run.output;
  }
  // A shard the runner gives badly is refused by its variables' names, and
  // leaves --list alone.
  const ProgramRun shard = RunProgramIn(
      std::filesystem::temp_directory_path(), "env",
      "GTEST_SHARD_INDEX=3 GTEST_TOTAL_SHARDS=3 '" + sweep + "' --scenario worker-end --seeds 3",
      "/dev/null", "2>&1");
  EXPECT_EQ(shard.status, 2);
  EXPECT_NE(shard.output.find("GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS: '3/3' is refused"),
            std::string::npos)
      << shard.output;
  const ProgramRun list = RunProgramIn(
      std::filesystem::temp_directory_path(), "env",
      "GTEST_SHARD_INDEX=x GTEST_TOTAL_SHARDS=3 '" + sweep + "' --list-held", "/dev/null");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.output.find("whole-run\n"), std::string::npos);
  // The fault list beside many seeds is the list for each of them.
  const ProgramRun listed =
      RunProgramIn(std::filesystem::temp_directory_path(), sweep,
                   "--scenario careless-copy --schedule walk --seeds 3 --fault-list "
                   "output-create:1:28 --stories /dev/null",
                   "/dev/null");
  EXPECT_EQ(listed.status, 1) << listed.output;
}

// A seed that crashes the process or hangs it is named, with the command
// that replays it, before the process ends as the crash would end it; the
// process leaves no folder of its own behind.
TEST(SweepTest, ASeedThatCrashesOrHangsIsNamedWithItsReplay) {
  const std::string sweep = PRINTSIM_SWEEP_EXECUTABLE;
  const ScratchFolder temp;
  auto run = [&](const std::string& arguments) {
    return RunProgramIn(std::filesystem::temp_directory_path(), "/usr/bin/env",
                        "TMPDIR='" + temp.path().string() + "' '" + sweep + "' " + arguments,
                        "/dev/null");
  };
  const ProgramRun crashed = run("--scenario crash-once --schedule walk --seeds 3");
  EXPECT_EQ(crashed.status, -1) << "ended by the abort itself: " << crashed.output;
  EXPECT_NE(crashed.output.find("CRASH: an abort in crash-once walk seed 2 (faults none; "
                                "deviations none)\n  replay: " +
                                sweep + " --scenario crash-once --schedule walk --seed 2\n"),
            std::string::npos)
      << crashed.output;
  EXPECT_EQ(temp.Names(), std::set<std::string>{}) << "left by the crash";
  // A stack that overflows is told from a stack of the handler's own.
  const ProgramRun overflowed = run("--scenario overflow-once --schedule walk --seeds 3");
  EXPECT_EQ(overflowed.status, -1) << overflowed.output;
  EXPECT_NE(overflowed.output.find("CRASH: a segmentation fault in overflow-once walk seed 2 "),
            std::string::npos)
      << overflowed.output;
  EXPECT_EQ(temp.Names(), std::set<std::string>{}) << "left by the overflow";
  const ProgramRun hung = run("--scenario spin-once --schedule walk --seeds 3 --hang-seconds 1");
  EXPECT_EQ(hung.status, 124) << hung.output;
  EXPECT_NE(hung.output.find("HUNG: past its wall-clock bound, spin-once walk seed 2"),
            std::string::npos)
      << hung.output;
  EXPECT_NE(hung.output.find(" --scenario spin-once --schedule walk --seed 2\n"), std::string::npos)
      << hung.output;
  EXPECT_EQ(temp.Names(), std::set<std::string>{}) << "left by the hang";
}

// What a failing seed prints is the command that shows it again.
TEST(SweepTest, TheReplayCommandItPrintsReplaysTheViolation) {
  SeedResult found;
  const std::uint64_t seed = FirstRacingSeed(Schedule::kRandomWalk, found);
  ASSERT_NE(seed, 0u);
  const std::string command =
      ReplayCommand(*FindScenario("check-then-act"), {seed, Schedule::kRandomWalk});
  const size_t space = command.find(' ');
  const std::filesystem::path stories =
      ProcessTempFolder() / ("printsim-stories-" + std::to_string(seed));
  std::filesystem::remove_all(stories);
  const ProgramRun replay = RunProgramIn(
      std::filesystem::temp_directory_path(), command.substr(0, space),
      command.substr(space + 1) + " --stories '" + stories.string() + "'", "/dev/null");
  EXPECT_EQ(replay.status, 1);
  EXPECT_NE(replay.output.find("VIOLATION check-then-act seed " + std::to_string(seed) +
                               " (walk):\n  " + found.violations[0] + "\n"),
            std::string::npos)
      << replay.output;
  EXPECT_NE(replay.output.find("  replay: " + command + "\n"), std::string::npos);
  // Beside the message, the seed's story: its trace and its timeline.
  const std::string base = (stories / ("check-then-act-walk-" + std::to_string(seed))).string();
  EXPECT_NE(replay.output.find("  trace: " + base + ".json  timeline: " + base + ".svg\n"),
            std::string::npos)
      << replay.output;
  JsonValue trace;
  std::string error;
  EXPECT_TRUE(ParseJson(ReadBytes(base + ".json"), trace, error)) << error;
  int workers = 0;
  for (const JsonValue& event : trace["traceEvents"].items) {
    workers += event["ph"].text == "X" && event["name"].text == "worker";
  }
  EXPECT_EQ(workers, 2) << "the trace shows the two workers";
  EXPECT_EQ(ReadBytes(base + ".svg").rfind("<?xml", 0), 0u);
  std::filesystem::remove_all(stories);
}
#endif

// A seed's faults come from a generator of its own: about half the seeds
// carry none, most of the rest one, and a seed without faults runs the very
// schedule it runs with faults off.
TEST(SweepTest, ASeedChoosesItsFaultsWithoutMovingItsSchedule) {
  const Scenario& scenario = *FindScenario("stop-print");
  int counts[3] = {};
  for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
    const std::vector<sim::PlannedFault> faults =
        FaultsOf(scenario, {seed, Schedule::kRandomWalk, FaultChoice::Seed()});
    ASSERT_LE(faults.size(), 2u);
    ++counts[faults.size()];
    for (const sim::PlannedFault& fault : faults) EXPECT_GE(fault.ordinal, 1);
  }
  EXPECT_GT(counts[0], 400);
  EXPECT_LT(counts[0], 600);
  EXPECT_GT(counts[1], 3 * counts[2]);
  EXPECT_GT(counts[2], 0);
  int compared = 0;
  for (std::uint64_t seed = 1; compared < 3; ++seed) {
    if (!FaultsOf(scenario, {seed, Schedule::kRandomWalk, FaultChoice::Seed()}).empty()) continue;
    ++compared;
    const SeedResult plain = RunSeed(scenario, {seed, Schedule::kRandomWalk});
    const SeedResult faulty = RunSeed(scenario, {seed, Schedule::kRandomWalk, FaultChoice::Seed()});
    EXPECT_EQ(faulty.choiceHash, plain.choiceHash) << seed;
    EXPECT_EQ(faulty.transcript, plain.transcript) << seed;
  }
}

// A copy that ignores what its calls returned holds without faults; with
// them the sweep finds the file it cut unsaid, and the seed replays it.
TEST(SweepTest, FaultsFindAJobThatIgnoresAFailedWriteAndReplayFromTheSeed) {
  const Scenario& careless = *FindScenario("careless-copy");
  EXPECT_FALSE(careless.mustHold);
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    EXPECT_EQ(RunSeed(careless, {seed, Schedule::kRandomWalk}).violations,
              std::vector<std::string>{})
        << seed;
  }
  // Where a stream's writes cannot fail (Windows), its create can.
  const bool writes = sim::StreamFaultsSupported();
  const platform::Fault kind =
      writes ? platform::Fault::kOutputWrite : platform::Fault::kOutputCreate;
  std::uint64_t found = 0;
  SeedResult first;
  for (std::uint64_t seed = 1; seed <= 200 && found == 0; ++seed) {
    first = RunSeed(careless, {seed, Schedule::kRandomWalk, FaultChoice::Seed()});
    const bool failed = first.fired.size() == 1 && first.fired[0].fault.kind == kind;
    if (failed && !first.violations.empty()) found = seed;
  }
  ASSERT_NE(found, 0u) << "no seed made its " << platform::FaultName(kind) << " fail";
  const char* unsaid = writes ? "is no input's print cut after a line" : "0 failures said";
  EXPECT_NE(
      std::find_if(first.violations.begin(), first.violations.end(),
                   [unsaid](const std::string& v) { return v.find(unsaid) != std::string::npos; }),
      first.violations.end());
  EXPECT_EQ(first.said, "") << "the careless copy says nothing";
  const SeedResult again = RunSeed(careless, {found, Schedule::kRandomWalk, FaultChoice::Seed()});
  EXPECT_EQ(again.violations, first.violations);
  EXPECT_EQ(DescribeFaults(again.faults), DescribeFaults(first.faults));
  EXPECT_NE(ReplayCommand(careless, {found, Schedule::kRandomWalk, FaultChoice::Seed()})
                .find(" --scenario careless-copy --schedule walk --faults --seed " +
                      std::to_string(found)),
            std::string::npos);
#if !defined(_WIN32)
  // Its story marks the fault where the write met it, over every lane.
  const std::filesystem::path stories =
      ProcessTempFolder() / ("printsim-fault-stories-" + std::to_string(found));
  std::filesystem::remove_all(stories);
  const std::string told =
      WriteSeedStory(careless, {found, Schedule::kRandomWalk, FaultChoice::Seed()},
                     stories.string())
          .Told();
  const std::string base =
      (stories / ("careless-copy-walk-faults-" + std::to_string(found))).string();
  EXPECT_EQ(told, "trace: " + base + ".json  timeline: " + base + ".svg");
  JsonValue trace;
  std::string error;
  ASSERT_TRUE(ParseJson(ReadBytes(base + ".json"), trace, error)) << error;
  int marks = 0;
  for (const JsonValue& event : trace["traceEvents"].items) {
    if (event["cat"].text != "fault") continue;
    ++marks;
    EXPECT_EQ(event["s"].text, "g");
    EXPECT_EQ(event["args"]["call"].text, std::string(platform::FaultName(kind)) + " #1");
    EXPECT_EQ(event["args"]["error"].text, platform::ErrorText(first.fired[0].fault.error));
  }
  EXPECT_EQ(marks, 1);
  const std::string svg = ReadBytes(base + ".svg");
  EXPECT_NE(svg.find("injected fault"), std::string::npos);
  std::filesystem::remove_all(stories);
#endif
}

// A run that leaves a file open fails, on every schedule, its files in
// memory or on disk alike.
TEST(SweepTest, ARunThatLeavesAFileOpenFails) {
  if (OpenFiles() < 0) GTEST_SKIP() << "the system lists no open files here";
  const Scenario& leaky = *FindScenario("leave-open");
  EXPECT_FALSE(leaky.mustHold);
  for (const Schedule schedule : {Schedule::kRandomWalk, Schedule::kMachine}) {
    EXPECT_EQ(RunSeed(leaky, {1, schedule}).violations,
              std::vector<std::string>{
                  "a file was left open: 1 more open than at the start (at the end)"});
  }
}

// Every schedule within one deviation of the bounded one: the race of a
// worker taken in two lock blocks is among them, and its deviations replay
// it; with none, the one schedule holds.
TEST(SweepTest, ABoundedSearchFindsTheRaceWithinOneDeviationAndReplaysIt) {
  const Scenario& racy = *FindScenario("check-then-act");
  int runs = 0;
  SeedRun failing;
  SeedResult found;
  SearchWithin(racy, 0, 0, 1, [&](const SeedRun&, const SeedResult& result) {
    ++runs;
    EXPECT_EQ(result.violations, std::vector<std::string>{});
  });
  EXPECT_EQ(runs, 1);
  runs = 0;
  SearchWithin(racy, 1, 0, 1, [&](const SeedRun& plan, const SeedResult& result) {
    ++runs;
    if (found.violations.empty() && !result.violations.empty()) {
      failing = plan;
      found = result;
    }
  });
  EXPECT_GT(runs, 10);
  ASSERT_FALSE(found.violations.empty()) << "no schedule within one deviation raced";
  ASSERT_EQ(failing.deviations.size(), 1u);
  EXPECT_EQ(found.violations[0].rfind("two workers at once (step ", 0), 0u);
  const SeedResult replayed = RunSeed(racy, failing);
  EXPECT_EQ(replayed.violations, found.violations);
  EXPECT_EQ(replayed.choiceHash, found.choiceHash);
  std::vector<sim::Deviation> parsed;
  ASSERT_TRUE(ParseDeviations(DescribeDeviations(failing.deviations), parsed));
  EXPECT_EQ(parsed.size(), 1u);
  EXPECT_NE(ReplayCommand(racy, failing)
                .find(" --scenario check-then-act --schedule bounded --deviations " +
                      DescribeDeviations(failing.deviations)),
            std::string::npos);
  for (const char* wrong : {"", "0:1", "3:0", "3:1,2:1", "1:1,", "x:1", "1:1:1"}) {
    EXPECT_FALSE(ParseDeviations(wrong, parsed)) << wrong;
  }
}

// A failure is told shrunk: of a seed's two faults the one that the failure
// needs, replayed from the list the command gives.
TEST(SweepTest, AFailureIsShrunkToTheFaultsItNeeds) {
  const Scenario& careless = *FindScenario("careless-copy");
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    const SeedRun plan{seed, Schedule::kRandomWalk, FaultChoice::Seed()};
    if (FaultsOf(careless, plan).size() != 2 || RunSeed(careless, plan).violations.empty()) {
      continue;
    }
    const SeedRun shrunk = Shrink(careless, plan);
    ASSERT_TRUE(shrunk.faults.from == FaultChoice::From::kList);
    if (shrunk.faults.list.size() != 1) continue;  // both were needed
    EXPECT_FALSE(RunSeed(careless, shrunk).violations.empty());
    std::vector<sim::PlannedFault> parsed;
    ASSERT_TRUE(ParseFaultList(FaultList(shrunk.faults.list), parsed));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].kind, shrunk.faults.list[0].kind);
    EXPECT_EQ(parsed[0].ordinal, shrunk.faults.list[0].ordinal);
    EXPECT_EQ(parsed[0].error, shrunk.faults.list[0].error);
    EXPECT_NE(ReplayCommand(careless, shrunk)
                  .find(" --fault-list " + FaultList(shrunk.faults.list) + " --seed " +
                        std::to_string(seed)),
              std::string::npos);
    return;
  }
  ADD_FAILURE() << "no seed of two faults failed with one";
}

// Fibers and system threads run a seed alike: the same choices, the same
// transcript, the same outcome.
TEST(SweepTest, FibersAndSystemThreadsRunASeedAlike) {
  for (const Scenario& scenario : Scenarios()) {
    if (!scenario.mustHold) continue;
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
      const SeedResult fibers = RunSeed(scenario, {seed, Schedule::kMachine});
      const SeedResult threads = RunSeed(scenario, {seed, Schedule::kMachine, {}, {}, true});
      EXPECT_EQ(threads.choiceHash, fibers.choiceHash) << scenario.name << " " << seed;
      EXPECT_EQ(threads.transcript, fibers.transcript) << scenario.name << " " << seed;
      EXPECT_EQ(threads.outcome, fibers.outcome) << scenario.name << " " << seed;
      EXPECT_EQ(threads.violations, std::vector<std::string>{});
    }
  }
}

// Found by the sweep: a request that came as the worker had dropped its last
// job but not yet ended was queued behind it and told "대기 0번입니다".
// Whole-run seed 550 with priorities showed it, and 11 of the first 300
// seeds of worker-end did; the worker now drops its last job and ends in one
// step.
TEST(SweepTest, ARequestAsTheWorkerEndsIsNotToldItWaitsAsNumberZero) {
  const SeedResult replayed = RunSeed(*FindScenario("whole-run"), {550, Schedule::kPriorities});
  EXPECT_EQ(replayed.violations, std::vector<std::string>{});
  EXPECT_EQ(replayed.transcript.find("대기 0번입니다"), std::string::npos);
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const SeedResult result = RunSeed(*FindScenario("worker-end"), {seed, Schedule::kPriorities});
    EXPECT_EQ(result.violations, std::vector<std::string>{}) << seed;
  }
}

// Found by the workload: a file cut between the worker's measure of it and
// its print ended its job as printed, with none of its lines printed, and
// the watcher's check of a whole print failed. A small file is now printed
// from the bytes it was measured in: the job prints the text it was
// admitted and charged for, whole, and the model explains the run. Walk
// seed 97 cuts twelve.txt there.
TEST(SweepTest, AnInputCutAsTheWorkerTakesItUpPrintsWhatWasMeasured) {
  const SeedResult replayed = RunSeed(*FindScenario("workload"), {97, Schedule::kRandomWalk});
  EXPECT_EQ(replayed.violations, std::vector<std::string>{});
  EXPECT_EQ(replayed.reached.count("explained by the model"), 1u);
  EXPECT_EQ(replayed.reached.count("job printed"), 1u);
  EXPECT_EQ(replayed.said.find("바뀌었습니다"), std::string::npos) << replayed.said;
}

// A workload's failure is shrunk to the commands it needs, named by their
// places among those drawn, and the replay gives just those.
TEST(SweepTest, AWorkloadsCommandsAreNamedByPlaceAndReplayedSo) {
  EXPECT_EQ(DescribeCommands({1, 2, 3, 5, 7, 8}), "1-3,5,7-8");
  std::vector<std::size_t> parsed;
  ASSERT_TRUE(ParseCommands("1-3,5,7-8", parsed));
  EXPECT_EQ(parsed, (std::vector<std::size_t>{1, 2, 3, 5, 7, 8}));
  for (const char* wrong : {"", "0", "3,2", "2-1", "1,,2", "1-", "-3", "a", "1-3,3"}) {
    EXPECT_FALSE(ParseCommands(wrong, parsed)) << wrong;
  }
  // Walk seed 28 draws ten commands; its 4th and 10th are a long print and
  // the stop, from one runner (where a file can be kept unreadable: the
  // files a seed draws from differ elsewhere, and so do its commands).
  SeedRun plan{28, Schedule::kRandomWalk};
  plan.commands = {4, 10};
  EXPECT_EQ(DrawWorkload(28, plan.commands).commands, 2u);
  const SeedResult two = RunSeed(*FindScenario("workload"), plan);
  EXPECT_EQ(two.violations, std::vector<std::string>{});
  if (sim::MemoryFilesSupported()) {
    EXPECT_EQ(two.reached.count("job stopped"), 1u);
  }
  EXPECT_EQ(ReplayCommand(*FindScenario("workload"), plan),
            std::string(PRINTSIM_SWEEP_EXECUTABLE) +
                " --scenario workload --schedule walk --seed 28 --commands 4,10");
}

// A few seeds of each scenario that must hold; the sweep stage runs
// thousands.
TEST(SweepTest, TheProductsScenariosHoldForAFewSeeds) {
  for (const Scenario& scenario : Scenarios()) {
    if (!scenario.mustHold) continue;
    for (Schedule schedule : {Schedule::kRandomWalk, Schedule::kPriorities}) {
      for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        const SeedResult result = RunSeed(scenario, {seed, schedule});
        EXPECT_EQ(result.violations, std::vector<std::string>{})
            << ReplayCommand(scenario, {seed, schedule});
        // A run that stopped at its first steps would hold anything; a
        // drawn workload of three commands is the smallest that runs.
        EXPECT_GT(result.steps, 20u);
      }
    }
  }
}

}  // namespace

// The figures of the stop suite's race, read from a run's trace and output
// files, for real runs and for the seeds of the machine schedule alike, so
// that scripts/calibrate.sh can set one beside the other:
//   late18   how late the runner's 2 s sleep ended before its stop at 18 s
//   gap18    the worker's page-pause deadline after that sleep's deadline
//   window   the stop raised at 18 s to the stop cleared
//   caught   the stop raised to the worker honouring it, when it did
//   late20   how late the runner's sleep before the stop at 20 s ended
//   start    the race's job: its Print call's start to the job's start
//   setup    that job's start to its first page
//   page     a page's length, the run's median
//   wlate    how late the worker's page pauses ended, the run's median
// all in microseconds ("-" where the run has none), and the run's class by
// its files (WholeRunClass) with the pages of each file.
//
//   machine_calibration folder whole|console <run folder>...
//       one line for each folder that holds a run's t.json and output files
//   machine_calibration seeds <samples folder> <first> <count> [console]
//       one line for each seed of printsim --virtual-time, run in-process;
//       with `console`, of the console's race instead (print, status, stop)
//   machine_calibration table < lines
//       the lines of both, each after its race and load ("whole idle ..."),
//       as tables: per race and load, the classes of the real runs beside
//       the seeds', and each figure's minimum, median and maximum
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/standard_output.h"
#include "run/run.h"
#include "runner/run_tests.h"
#include "service/print_request.h"
#include "service/registry.h"
#include "service/state.h"
#include "sim/virtual_time.h"
#include "tests/support/json.h"
#include "tests/support/print_form.h"
#include "tests/support/recorded_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/whole_run_check.h"
#include "trace/trace_json.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRunnerSleepUs = 2e6;
constexpr double kPagePauseUs = 1e6;

struct Pause {
  double start;
  double end;
  double asked;  // microseconds
};

struct Figures {
  std::string late18 = "-", gap18 = "-", window = "-", caught = "-", late20 = "-";
  std::string start = "-", setup = "-", page = "-", wlate = "-";
};
constexpr int kFigures = 9;

std::string Micros(double value) { return std::to_string(static_cast<long long>(value)); }

// The runner's sleep that ended last before `at`.
const Pause* SleepBefore(const std::vector<Pause>& sleeps, double at) {
  const Pause* found = nullptr;
  for (const Pause& sleep : sleeps) {
    if (sleep.end <= at && (found == nullptr || sleep.end > found->end)) found = &sleep;
  }
  return found;
}

// `race`: when the stop of the race is raised, in seconds (18 for the whole
// run, 2 for the console's).
Figures FiguresOf(const JsonValue& trace, double race) {
  std::vector<Pause> runner;  // the runner's sleeps (lane 1)
  std::vector<Pause> worker;  // the print threads' page pauses
  std::vector<double> raised;
  std::vector<double> cleared;
  std::vector<double> honoured;
  std::vector<double> prints;  // the runner's Print calls' starts
  std::vector<double> jobs;    // the jobs' starts
  std::vector<double> pages;   // the pages' starts
  std::vector<double> pageLengths;
  for (const JsonValue& event : trace["traceEvents"].items) {
    // Instants are "I" (DevTools' form) today and were "i".
    std::string phase = event["ph"].text;
    if (phase == "I") phase = "i";
    const std::string name = event["name"].text;
    const double ts = event["ts"].number;
    if (phase == "X" && name == "pause") {
      const Pause pause{ts, ts + event["dur"].number, event["args"]["ms"].number * 1000};
      (event["tid"].number == 1 ? runner : worker).push_back(pause);
    }
    if (phase == "i" && name == "stop raised" && event["tid"].number == 1) raised.push_back(ts);
    if (phase == "i" && name == "stop cleared" && event["tid"].number == 1) cleared.push_back(ts);
    if (phase == "i" && name == "stop honoured") honoured.push_back(ts);
    if (phase == "X" && name == "Print" && event["tid"].number == 1) prints.push_back(ts);
    if (phase == "X" && name == "job") jobs.push_back(ts);
    if (phase == "X" && name == "page") {
      pages.push_back(ts);
      pageLengths.push_back(event["dur"].number);
    }
  }
  // A trace without one of these cannot give the figures: a renamed event
  // must fail here, not leave its column empty.
  const std::pair<const char*, bool> needed[] = {
      {"the runner's \"pause\" spans (ph X, tid 1)", !runner.empty()},
      {"the worker's \"pause\" spans (ph X)", !worker.empty()},
      {"\"stop raised\" (ph I, tid 1)", !raised.empty()},
      {"the runner's \"Print\" spans (ph X, tid 1)", !prints.empty()},
      {"\"job\" spans (ph X)", !jobs.empty()},
      {"\"page\" spans (ph X)", !pages.empty()},
  };
  for (const auto& [event, found] : needed) {
    if (!found) throw std::runtime_error(std::string("the trace holds none of ") + event);
  }
  std::sort(prints.begin(), prints.end());
  std::sort(jobs.begin(), jobs.end());
  std::sort(pages.begin(), pages.end());
  Figures figures;
  const auto first = [](const std::vector<double>& times, double from) {
    for (double t : times) {
      if (t >= from) return t;
    }
    return -1.0;
  };
  // The job the race is about: the last to start before its stop, from
  // the Print call that started it to its first page.
  const double raceUs = race * 1e6;
  double job = -1;
  for (double t : jobs) {
    if (t < raceUs - 1.5e6) job = t;
  }
  if (job >= 0) {
    double call = -1;
    for (double t : prints) {
      if (t <= job) call = t;
    }
    if (call >= 0) figures.start = Micros(job - call);
    const double page = first(pages, job);
    if (page >= 0) figures.setup = Micros(page - job);
  }
  std::sort(pageLengths.begin(), pageLengths.end());
  figures.page = Micros(pageLengths[pageLengths.size() / 2]);
  std::vector<double> workerLate;
  for (const Pause& pause : worker) {
    if (pause.asked == kPagePauseUs) workerLate.push_back(pause.end - pause.start - kPagePauseUs);
  }
  if (!workerLate.empty()) {
    std::sort(workerLate.begin(), workerLate.end());
    figures.wlate = Micros(workerLate[workerLate.size() / 2]);
  }
  const double raise18 = first(raised, raceUs - 0.5e6);
  if (raise18 < 0) return figures;
  const Pause* sleep18 = SleepBefore(runner, raise18);
  if (sleep18 != nullptr && sleep18->asked == kRunnerSleepUs) {
    figures.late18 = Micros(sleep18->end - sleep18->start - kRunnerSleepUs);
    // The worker's page pause whose deadline is nearest the runner's.
    const double deadline = sleep18->start + kRunnerSleepUs;
    const Pause* nearest = nullptr;
    for (const Pause& pause : worker) {
      if (pause.asked != kPagePauseUs || pause.start > deadline) continue;
      const double distance = std::abs(pause.start + kPagePauseUs - deadline);
      if (nearest == nullptr || distance < std::abs(nearest->start + kPagePauseUs - deadline)) {
        nearest = &pause;
      }
    }
    if (nearest != nullptr) figures.gap18 = Micros(nearest->start + kPagePauseUs - deadline);
  }
  const double clear18 = first(cleared, raise18);
  if (clear18 >= 0) figures.window = Micros(clear18 - raise18);
  const double caught = first(honoured, raise18);
  if (caught >= 0 && caught < raise18 + 0.5e6) figures.caught = Micros(caught - raise18);
  const double raise20 = race < 18 ? -1 : first(raised, 19.5e6);
  const Pause* sleep20 = raise20 < 0 ? nullptr : SleepBefore(runner, raise20);
  if (sleep20 != nullptr && sleep20->asked == kRunnerSleepUs) {
    figures.late20 = Micros(sleep20->end - sleep20->start - kRunnerSleepUs);
  }
  return figures;
}

// One line: the run's machine, its class, its pages, its figures.
void Say(const std::string& machine, const std::string& folder, const JsonValue& trace,
         bool console) {
  const Figures f = machine == "untraced" ? Figures{} : FiguresOf(trace, console ? 2 : 18);
  const std::string pages = PagesPerFile(folder);
  // The console's race is told by its pages alone.
  const std::string kind = console ? pages : WholeRunClass(folder);
  std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", machine.c_str(), kind.c_str(),
              pages.c_str(), f.late18.c_str(), f.gap18.c_str(), f.window.c_str(), f.caught.c_str(),
              f.late20.c_str(), f.start.c_str(), f.setup.c_str(), f.page.c_str(), f.wlate.c_str());
}

// A folder's run with no trace (run without --trace) is told by its class
// alone, as "untraced".
int Folders(int argc, char** argv) {
  const bool console = std::string(argv[2]) == "console";
  for (int i = 3; i < argc; ++i) {
    const std::string path = std::string(argv[i]) + "/t.json";
    JsonValue trace;
    std::string error;
    if (!fs::exists(path)) {
      Say("untraced", argv[i], trace, console);
      continue;
    }
    if (!ParseJson(ReadBytes(path), trace, error)) {
      std::fprintf(stderr, "machine_calibration: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    try {
      Say("real", argv[i], trace, console);
    } catch (const std::runtime_error& missing) {
      std::fprintf(stderr, "machine_calibration: %s: %s\n", path.c_str(), missing.what());
      return 1;
    }
  }
  return 0;
}

RegistryRows registryRows;

// The console's race: a print, its status, a stop, one after another, with
// the registry the console starts with.
void ConsoleRace() {
  SetUpStartRegistry(registryRows);
  Print("userA", "abc.txt", TypedInput::kKeep);
  PrintStatusOf(ReadPrinterSnapshot());
  Print("stop", "print", TypedInput::kKeep);
  DrainPrintThreads();
}

int Seeds(const std::string& from, std::uint64_t first, std::uint64_t count, bool console) {
  // Each seed runs in a folder of its own, entered.
  const fs::path samples = fs::absolute(from);
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const ScratchFolder folder(ScratchFolder::Enter::kYes, ScratchFolder::Where::kMemory);
    for (const auto& entry : fs::directory_iterator(samples)) {
      fs::copy_file(entry.path(), folder.path() / entry.path().filename());
    }
    ResetServiceState();
    platform::StartOutputCapture();
    sim::VirtualTimeOptions options;
    options.seed = seed;
    options.schedule = sim::Schedule::kMachine;
    options.threadName = console ? "console" : "runner";
    std::string machine;
    trace::Recording recording;
    {
      RecordedRun run(options, console ? "printsim-console" : "printsim");
      machine = sim::VirtualMachineInUse();
      if (console) {
        ConsoleRace();
      } else {
        RunTests();
        DrainPrintThreads();
      }
      recording = run.Recording();
    }
    platform::StopOutputCapture();
    JsonValue trace;
    std::string error;
    if (!ParseJson(trace::TraceJson(recording), trace, error)) return 1;
    std::replace(machine.begin(), machine.end(), ' ', '_');
    try {
      Say(machine, folder.path().string(), trace, console);
    } catch (const std::runtime_error& missing) {
      std::fprintf(stderr, "machine_calibration: seed %llu: %s\n",
                   static_cast<unsigned long long>(seed), missing.what());
      return 1;
    }
  }
  return 0;
}

// What the lines of one race and load hold: real runs traced (0) and
// untraced (1), and seeds (2).
struct Gathered {
  std::map<std::string, int> classes[3];
  std::vector<double> figures[3][kFigures];
  int runs[3] = {0, 0, 0};
};

std::string Spread(std::vector<double> values) {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  return Micros(values.front()) + "/" + Micros(values[values.size() / 2]) + "/" +
         Micros(values.back());
}

std::string Share(int count, int runs) {
  if (runs == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%d (%.1f%%)", count, 100.0 * count / runs);
  return text;
}

// The load a seed's machine ("idle,_15_CPUs", "one_core,_1_CPU") stands for.
std::string LoadOf(const std::string& machine) {
  const std::string kind = machine.substr(0, machine.find(','));
  return kind == "one_core" ? "onecore" : kind;
}

int Table() {
  // race -> load -> gathered; a seed's load is its machine's first word.
  std::map<std::string, std::map<std::string, Gathered>> races;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string series, cpus, race, load, machine, kind, pages;
    std::string figure[kFigures];
    if (!(fields >> series >> cpus >> race >> load >> machine >> kind >> pages)) continue;
    bool whole = true;
    for (std::string& value : figure) whole = whole && static_cast<bool>(fields >> value);
    if (!whole) continue;
    const int seeded = machine == "real" ? 0 : machine == "untraced" ? 1 : 2;
    if (seeded == 2) load = LoadOf(machine);
    Gathered& gathered = races[race][load];
    ++gathered.runs[seeded];
    ++gathered.classes[seeded][kind];
    for (int f = 0; f < kFigures; ++f) {
      if (figure[f] != "-") gathered.figures[seeded][f].push_back(std::stod(figure[f]));
    }
  }
  const char* const names[kFigures] = {"late",  "gap",   "window", "caught", "late20",
                                       "start", "setup", "page",   "wlate"};
  for (auto& [race, loads] : races) {
    std::printf("== %s: classes, real runs traced | untraced | seeds\n", race.c_str());
    for (auto& [load, gathered] : loads) {
      std::printf("%-11s traced %4d | untraced %4d | seeds %6d\n", load.c_str(), gathered.runs[0],
                  gathered.runs[1], gathered.runs[2]);
      std::map<std::string, int> every;
      for (const auto& classes : gathered.classes) {
        for (const auto& entry : classes) every.emplace(entry.first, 0);
      }
      for (const auto& entry : every) {
        const std::string& kind = entry.first;
        std::printf("  %-12s %-14s | %-14s | %s\n", kind.c_str(),
                    Share(gathered.classes[0][kind], gathered.runs[0]).c_str(),
                    Share(gathered.classes[1][kind], gathered.runs[1]).c_str(),
                    Share(gathered.classes[2][kind], gathered.runs[2]).c_str());
      }
    }
    std::printf("== %s: figures in us, min/median/max, real | seeds\n", race.c_str());
    for (auto& [load, gathered] : loads) {
      for (int f = 0; f < kFigures; ++f) {
        if (gathered.figures[0][f].empty() && gathered.figures[2][f].empty()) continue;
        std::printf("%-11s %-7s %-22s | %s\n", load.c_str(), names[f],
                    Spread(gathered.figures[0][f]).c_str(), Spread(gathered.figures[2][f]).c_str());
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "table") return Table();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "folder" && argc > 3) return Folders(argc, argv);
  if (mode == "seeds" && argc >= 5) {
    return Seeds(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10),
                 argc > 5 && std::string(argv[5]) == "console");
  }
  std::fprintf(stderr,
               "usage: machine_calibration folder whole|console <run folder>...\n"
               "       machine_calibration seeds <samples folder> <first> <count> [console]\n"
               "       machine_calibration table < lines\n");
  return 2;
}

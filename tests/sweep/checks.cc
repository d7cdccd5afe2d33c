/*
 * Checks a swept run while it goes and after it ends, and gathers each broken rule as text in one
 * Findings object. SweepWatcher takes the service's events, can pass them on to a second watcher,
 * and counts jobs, requests and supply used. CheckState looks at the service's state during the
 * run, and EndChecks::Check then holds the counts against the output files, the faults that fired
 * and the lines said. SetFindings must come before any event or check, since they write through
 * its pointer untested.
 */
#include "tests/sweep/checks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/standard_output.h"
#include "service/admin.h"
#include "service/state.h"
#include "sim/testing/memory_files.h"
#include "sim/virtual_time.h"
#include "tests/support/conservation.h"
#include "tests/support/print_form.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kViolationsKept = 8;

// Neither pointer owns its object, so both objects must outlive the events of the run. A null
// alsoWatching means there is no second watcher.
Findings* findings = nullptr;
ServiceWatcher* alsoWatching = nullptr;

// What the run said against what it met: each line under the program's
// name with the reason of a fault it met, one for each job that failed and
// each request lost, and a failed run exactly when something was said.
void CheckWhatWasSaid(const SweepWatcher& watcher, const std::string& told,
                      const std::vector<sim::FiredFault>& fired, bool failed) {
  const std::vector<std::string> said = SplitLines(told);
  // True when exactly one of the two holds: a failed run with no lines, or a passed run with some.
  if (failed != !said.empty()) {
    findings->Add(failed ? "the run failed with nothing said" : "a failure said, the run passed");
  }
  for (const std::string& line : said) {
    const bool reasoned = std::any_of(fired.begin(), fired.end(), [&](const sim::FiredFault& f) {
      return line.find(platform::ErrorText(f.fault.error)) != std::string::npos;
    });
    // When no fault fired, any_of is false, so every line said becomes a finding.
    if (!StartsWith(line.c_str(), "printsim: ") || !reasoned) {
      findings->Add("said without the reason of a fault the run met: " + line);
    }
  }
  for (const JobReport& job : watcher.failedJobs) {
    // A failed input is said under its own name; a failed output under the
    // output's, which the job does not tell, or the clock's.
    const bool input = job.end == JobEnd::kNoFile || job.end == JobEnd::kCannotRead ||
                       job.end == JobEnd::kInputChanged;
    // The colon and space after the name make the match exact: a line about "a.txt" does not count
    // for a job whose file is "a".
    if (input && std::none_of(said.begin(), said.end(), [&](const std::string& line) {
          const std::string said = "printsim: " + job.file + ": ";
          return StartsWith(line.c_str(), said.c_str());
        })) {
      findings->Add(job.file + " failed (" + std::to_string(static_cast<int>(job.end)) +
                    ") and nothing said so");
    }
  }
  const int lostSaid = static_cast<int>(std::count_if(said.begin(), said.end(), [](auto& line) {
    return line.find("인쇄 스레드를 시작할 수 없어 인쇄 요청을 잃었습니다") != std::string::npos;
  }));
  if (lostSaid != watcher.lost) {
    findings->Add(std::to_string(watcher.lost) + " requests lost, " + std::to_string(lostSaid) +
                  " said");
  }
  // A lower bound, not an equality, because a leftover file adds a line of its own. With 1 request
  // lost and 2 jobs failed, 3 lines are the least; a fourth about a leftover is fine.
  if (static_cast<int>(said.size()) < watcher.lost + static_cast<int>(watcher.failedJobs.size())) {
    findings->Add(std::to_string(watcher.failedJobs.size()) + " jobs failed and " +
                  std::to_string(watcher.lost) + " requests were lost, " +
                  std::to_string(said.size()) + " failures said");
  }
}

// Cut files the worker said it could not remove: they stay, said, and are
// no output of the run's. Removed here, so that the checks of the outputs
// see the files the run meant to leave.
void ClearSaidLeftovers(const std::string& folder, const std::string& said) {
  for (const std::string& line : SplitLines(said)) {
    const size_t subject = std::string("printsim: ").size();
    // The name lies between the prefix and this message. The prefix is 10 bytes long, so for
    // "20240102030405.txt" the colon is at 28 and substr(10, 18) gives the name.
    const size_t colon = line.find(": 쓰다 만 파일을 지우지 못했습니다", subject);
    if (!StartsWith(line.c_str(), "printsim: ") || colon == std::string::npos) continue;
    const std::string leftover = folder + "/" + line.substr(subject, colon - subject);
    sim::RemoveFileForTesting(leftover);
    // While a FinishedFiles lives, OutputFilesIn answers from its earlier listing, which would
    // still name the removed file.
    FinishedFiles::Forget(leftover);
  }
}

}  // namespace

void Findings::Add(const std::string& what) {
  // Duplicates are told by the text without its place, so a problem met at steps 10 and 50 is kept
  // once, with step 10. Once eight are kept the rest are dropped, and the size test comes first so
  // that seen_ stops growing too.
  if (violations_.size() >= kViolationsKept || !seen_.insert(what).second) return;
  if (!sim::VirtualTimeRunning()) {
    violations_.push_back(what + " (at the end)");
    return;
  }
  char where[96];
  std::snprintf(where, sizeof where, " (step %llu, %lld ms)",
                static_cast<unsigned long long>(sim::VirtualStepsForTesting()),
                sim::VirtualElapsedMs());
  violations_.push_back(what + where);
}

void SetFindings(Findings* found) { findings = found; }

Findings& CurrentFindings() { return *findings; }

void AlsoWatch(ServiceWatcher* watcher) { alsoWatching = watcher; }

void SweepWatcher::PrintThreadBegan(int request) {
  if (alsoWatching != nullptr) alsoWatching->PrintThreadBegan(request);
}

void SweepWatcher::StopSet(int value) {
  if (alsoWatching != nullptr) alsoWatching->StopSet(value);
}

void SweepWatcher::QueueShortened(int length) {
  if (alsoWatching != nullptr) alsoWatching->QueueShortened(length);
}

void SweepWatcher::RechargeStep(int paper, int ink) {
  if (alsoWatching != nullptr) alsoWatching->RechargeStep(paper, ink);
}

void SweepWatcher::WorkerStarted() {
  if (alsoWatching != nullptr) alsoWatching->WorkerStarted();
  // workers counts those alive now and falls in WorkerEnded; workersSeen_ never falls there, so a
  // second worker after the first has ended is noted as reached, not as a finding.
  if (++workers > 1) findings->Add("two workers at once");
  if (++workersSeen_ == 2) reached.insert("second worker");
}

void SweepWatcher::WorkerEnded() {
  if (alsoWatching != nullptr) alsoWatching->WorkerEnded();
  --workers;
}

void SweepWatcher::JobQueued(const std::string& user, const std::string& file, int length) {
  if (alsoWatching != nullptr) alsoWatching->JobQueued(user, file, length);
  ++queued;
  if (length >= 2) reached.insert("job waited behind another");
  if (length > kQueueSlots) findings->Add("the queue holds " + std::to_string(length));
}

void SweepWatcher::QueueFull(const std::string& user, const std::string& file) {
  if (alsoWatching != nullptr) alsoWatching->QueueFull(user, file);
  ++dropped;
  reached.insert("queue full");
}

void SweepWatcher::PrintAnswered(RequestAnswer answer, int request) {
  if (alsoWatching != nullptr) alsoWatching->PrintAnswered(answer, request);
  // Other answers are not counted here: a request that got its thread is counted by JobQueued or
  // QueueFull, and counting it twice would upset the sum in EndChecks::Check.
  if (answer != RequestAnswer::kThreadNotStarted) return;
  ++lost;
  reached.insert("request lost");
}

void SweepWatcher::JobStarted(const std::string& user, const std::string& file, int request) {
  if (alsoWatching != nullptr) alsoWatching->JobStarted(user, file, request);
  printing_ = true;
  pagesDone_ = 0;
}

void SweepWatcher::PageStarted(std::int64_t) { inPage_ = true; }

void SweepWatcher::PageEnded(std::int64_t page) {
  if (alsoWatching != nullptr) alsoWatching->PageEnded(page);
  inPage_ = false;
  // The story numbers a job's pages 1, 2, 3, ..., its last one too when
  // its input ends early.
  if (page != pagesDone_ + 1) {
    findings->Add("page " + std::to_string(page) + " ended after " + std::to_string(pagesDone_) +
                  " pages of the job");
  }
  // Counts up by one whatever number was told. If page 4 ends after 2 pages, that is a finding and
  // the count becomes 3, so a following page 5 is a finding as well.
  ++pagesDone_;
}

void SweepWatcher::StopHonoured() {
  if (alsoWatching != nullptr) alsoWatching->StopHonoured();
  // inPage_ is set from PageStarted to PageEnded, so a stop seen with it clear fell between pages
  // or before the first.
  if (inPage_) {
    reached.insert("stop cut a page");
  } else {
    reached.insert(pagesDone_ > 0 ? "stop after a whole page" : "stop before a first line");
  }
}

void SweepWatcher::SupplyChanged(const Supply& levels) {
  if (alsoWatching != nullptr) alsoWatching->SupplyChanged(levels);
  // paper_ and ink_ still hold the levels of the call before, so they may be overwritten only
  // after this comparison. A rise in either one is enough; with paper_ negative nothing is
  // compared.
  if (printing_ && paper_ >= 0 && (levels.paper > paper_ || levels.ink > ink_)) {
    reached.insert("supply rose while a job printed");
  }
  paper_ = levels.paper;
  ink_ = levels.ink;
}

void SweepWatcher::JobEnded(const JobReport& job) {
  if (alsoWatching != nullptr) alsoWatching->JobEnded(job);
  printing_ = false;
  inPage_ = false;
  reached.insert(std::string("job ") + JobEndName(job.end));
  // The end is counted before the comparison, so a job's JobQueued must have arrived before its
  // JobEnded.
  if (++ended > queued) findings->Add("more jobs ended than were queued: one ended twice");
  paperUsed += job.paperUsed;
  inkUsed += job.inkUsed;
  // A job whose input failed keeps what it printed, if anything.
  // One whose input changed keeps the lines before the change, perhaps none.
  const bool wrote = job.end == JobEnd::kPrinted || job.end == JobEnd::kStopped ||
                     job.end == JobEnd::kInputChanged ||
                     (job.end == JobEnd::kCannotRead && job.paperUsed > 0);
  if (wrote) ++filesWritten;
  // Such a job may have left a file without a line. The total is the most empty files that
  // EndChecks::Check accepts.
  if ((job.end == JobEnd::kStopped || job.end == JobEnd::kInputChanged) && job.paperUsed == 0) {
    ++emptyPrints;
  }
  if (job.end == JobEnd::kCannotRead && job.paperUsed > 0) {
    reached.insert("input failed after a page printed");
  }
  const bool failed = job.end == JobEnd::kNoFile || job.end == JobEnd::kCannotCreate ||
                      job.end == JobEnd::kCannotWrite || job.end == JobEnd::kCannotRead ||
                      job.end == JobEnd::kInputChanged;
  if (failed) failedJobs.push_back(job);
  // Compared without a tolerance: a whole number up to 2^53 is exact as a double. Only a job
  // printed whole must match its measure; others need only stay within it, as 2 sheets of a
  // measured 4.
  if (job.end == JobEnd::kPrinted && (job.paperUsed != static_cast<double>(job.pages) ||
                                      job.inkUsed != static_cast<double>(job.ink))) {
    findings->Add(job.file + " printed whole but consumed " + std::to_string(job.paperUsed) +
                  " sheets and " + std::to_string(job.inkUsed) + " ink, measured " +
                  std::to_string(job.pages) + " and " + std::to_string(job.ink));
  }
  if (job.paperUsed > static_cast<double>(job.pages) ||
      job.inkUsed > static_cast<double>(job.ink)) {
    findings->Add(job.file + " consumed more than its measure");
  }
  // A job that left no print must report zero for both, even if it had begun to print, as one that
  // ended with kCannotWrite may have.
  if (!wrote && (job.paperUsed != 0 || job.inkUsed != 0)) {
    findings->Add(job.file + " consumed supply without a print");
  }
  ++ends[static_cast<std::size_t>(job.end)];
}

void CheckState() {
  // The state is the lock's: it can have changed only where a lock was let
  // go. One held now is let go later, and so is looked at then.
  static std::uint64_t seen = 0;
  const std::uint64_t releases = sim::VirtualLockReleasesForTesting();
  if (releases == seen) return;
  seen = releases;
  ServiceState& s = Service();
  // A lock that is held may guard a change half made, whose state could break the rules for a
  // moment, so the state is read only when the lock is free.
  if (!s.lock.TryLock()) return;
  for (const std::string& problem : StateProblems(s)) findings->Add(problem);
  s.lock.Unlock();
}

// Counts open memory streams when the run's folder is in memory, else the process's descriptors.
// It gives -1 where it cannot count, and a starting count of -1 turns off the comparison in
// EndChecks::Check.
int OpenFiles() {
  if (!sim::FolderInMemoryForTesting().empty()) return sim::MemoryStreamsOpenForTesting();
#if defined(_WIN32)
  return -1;
#else
  std::error_code error;
  int count = 0;
  // The listing's own descriptor is counted too. Both the starting and the final count include it,
  // so it cancels out in the difference.
  for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return error ? -1 : count;
#endif
}

void EndChecks::Check(const ScenarioRun& run, const SweepWatcher& watcher, int openFiles,
                      const std::string& said, const std::vector<sim::FiredFault>& fired,
                      bool failed) {
  // Each accepted request must meet exactly one of three fates: 10 accepted may be 7 queued, 2
  // dropped and 1 lost.
  if (watcher.queued + watcher.dropped + watcher.lost != run.accepted_) {
    findings->Add(std::to_string(run.accepted_) + " requests accepted, " +
                  std::to_string(watcher.queued) + " queued, " + std::to_string(watcher.dropped) +
                  " dropped for a full queue and " + std::to_string(watcher.lost) + " lost");
  }
  // JobEnded reports too many ends as they happen; this also finds a job that was queued and never
  // ended.
  if (watcher.ended != watcher.queued) {
    findings->Add(std::to_string(watcher.queued) + " jobs queued, " +
                  std::to_string(watcher.ended) + " ended");
  }
  const int openAtEnd = OpenFiles();
  if (openFiles >= 0 && openAtEnd != openFiles) {
    findings->Add("a file was left open: " + std::to_string(openAtEnd - openFiles) +
                  " more open than at the start");
  }
  // For such a run only the request and job counts and the open files are checked, not the lines
  // said or the outputs.
  if (run.modelChecked_) return;
  CheckWhatWasSaid(watcher, said, fired, failed);
  // Must come before ReadOutputs, or a leftover would count as an output that no job in
  // filesWritten accounts for.
  ClearSaidLeftovers(run.folder(), said);
  std::vector<std::string> problems;
  const OutputsRead outputs = ReadOutputs(run.folder(), run.inputs_, run.fullPrints_, problems);
  if (static_cast<int>(outputs.names.size()) != watcher.filesWritten) {
    findings->Add(std::to_string(outputs.names.size()) + " output files for " +
                  std::to_string(watcher.filesWritten) + " jobs that printed");
  }
  // Fewer is fine: a job that used no paper may still have left lines in its file.
  if (outputs.empty > watcher.emptyPrints) {
    findings->Add(std::to_string(outputs.empty) + " empty output files, " +
                  std::to_string(watcher.emptyPrints) + " jobs stopped before their first line");
  }
  // Ties two separate accounts together: what is read from the files, and what the jobs reported
  // through JobEnded.
  if (outputs.stamps != watcher.paperUsed || outputs.ink != watcher.inkUsed) {
    findings->Add("the files hold " + std::to_string(outputs.stamps) + " pages and " +
                  std::to_string(outputs.ink) + " ink, the jobs consumed " +
                  std::to_string(watcher.paperUsed) + " and " + std::to_string(watcher.inkUsed));
  }
  const std::vector<std::string> conservation =
      ConservationProblems(run.start_, run.added_, outputs);
  problems.insert(problems.end(), conservation.begin(), conservation.end());
  for (const std::string& problem : problems) findings->Add(problem);
}

// In the scenario's words, with how its jobs ended.
std::string EndChecks::Outcome(const ScenarioRun& run, const SweepWatcher& watcher) {
  char counts[128];
  // Jobs that failed are not in these counts, so the numbers may add up to less than the requests
  // accepted.
  std::snprintf(counts, sizeof counts, " | %d printed, %d stopped, %d short, %d dropped",
                watcher.ends[static_cast<std::size_t>(JobEnd::kPrinted)],
                watcher.ends[static_cast<std::size_t>(JobEnd::kStopped)],
                watcher.ends[static_cast<std::size_t>(JobEnd::kShortOfSupply)], watcher.dropped);
  return run.outcome_ + counts;
}

std::set<std::string> EndChecks::Reached(const ScenarioRun& run, const SweepWatcher& watcher,
                                         const std::vector<sim::FiredFault>& fired) {
  // Starts from a copy of the watcher's set and adds the scenario's own. A fault kind that fired
  // several times appears once.
  std::set<std::string> reached = watcher.reached;
  reached.insert(run.reached_.begin(), run.reached_.end());
  for (const sim::FiredFault& fault : fired) {
    reached.insert(std::string("fault: ") + platform::FaultName(fault.fault.kind));
  }
  if (!run.class_.empty()) reached.insert("class " + run.class_);
  return reached;
}

/*
 * Audits a print run by its books. ReadOutputs turns the files of a folder into totals of pages
 * and ink, and ConservationProblems holds those totals against what the supply lost. StateProblems
 * judges one moment of the shared state instead, and needs no files. Problems are collected as
 * sentences rather than failing a test here, so an empty list means that nothing was found.
 */
#include "tests/support/conservation.h"

#include <algorithm>

#include "sim/testing/memory_files.h"
#include "tests/support/known_texts.h"
#include "tests/support/print_form.h"

namespace {

// The pages and ink of a printed file, from its text alone, read once for
// each text a sweep's seeds print.
struct PrintHolds {
  int stamps = 0;
  double ink = 0;
};

PrintHolds HoldsOf(const std::string& printed) {
  // One store per thread, so it needs no lock. The result is returned by value, because a kept
  // entry may be replaced by a later text.
  thread_local KnownTexts<PrintHolds> kept;
  return kept.Of(printed, [&] {
    const PrintedPages pages = ReadPrint(printed);
    // Ink is counted on the lines without their stamps: a stamp stands for a sheet and costs no
    // ink.
    return PrintHolds{pages.stamps, InkOf(pages.lines)};
  });
}

}  // namespace

OutputsRead ReadOutputs(const std::string& folder, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& fullPrints,
                        std::vector<std::string>& problems) {
  OutputsRead read;
  // This listing holds only names of the output form, so the filter matters for an input that
  // happens to be named like an output.
  for (const std::string& name : OutputFilesIn(folder)) {
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) read.names.push_back(name);
  }
  // A file that is neither an input nor named as an output is a stranger too.
  for (const std::string& name : sim::FileNamesForTesting(folder)) {
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end() && !IsOutputName(name)) {
      problems.push_back(name + " is no input's print cut after a line");
    }
  }
  for (const std::string& name : read.names) {
    const std::string printed = ReadText(folder + "/" + name);
    // A file without a line passes as a cut before the first line, provided there is at least one
    // full print to compare with.
    const bool known = std::any_of(fullPrints.begin(), fullPrints.end(), [&](const std::string& p) {
      return IsStampedPrefix(printed, p);
    });
    if (!known) problems.push_back(name + " is no input's print cut after a line");
    // A file reported above is still counted, so that the totals cover what was really printed.
    const PrintHolds holds = HoldsOf(printed);
    read.stamps += holds.stamps;
    read.ink += holds.ink;
    read.empty += printed.empty();
  }
  return read;
}

std::vector<std::string> ConservationProblems(const Supply& start, const Supply& added,
                                              const OutputsRead& outputs) {
  std::vector<std::string> problems;
  const Supply left = PrinterLevels();
  // Compared exactly: the ink of the files is a sum of whole units. Starting with 10 sheets,
  // adding 5 and finding 3 stamps must leave 12. A last page without its stamp adds its ink but no
  // sheet.
  if (left.paper != start.paper + added.paper - outputs.stamps ||
      left.ink != start.ink + added.ink - outputs.ink) {
    problems.push_back(
        "the supply does not account for the files: " + std::to_string(outputs.stamps) +
        " pages and " + std::to_string(outputs.ink) + " ink printed, " +
        std::to_string(left.paper) + " sheets and " + std::to_string(left.ink) + " ink left");
  }
  if (left.paper < 0 || left.ink < 0) problems.push_back("the supply went below zero");
  ServiceState& s = Service();
  // Needed for the queue, the printer and the thread count to be seen at one moment. The print
  // threads must have ended before this call, or a count above zero is reported.
  platform::MutexLock lock(&s.lock);
  // STOP_SIGNAL is the runner's to leave raised: its suites do.
  if (s.queue.queueCount != 0 || s.printer != PrinterState::kIdle || s.printThreads != 0) {
    problems.push_back("the printer is not idle at the end");
  }
  return problems;
}

std::vector<std::string> StateProblems(const ServiceState& state) {
  std::vector<std::string> problems;
  // A count equal to kQueueSlots is a full queue and is allowed.
  if (state.queue.queueCount < 0 || state.queue.queueCount > kQueueSlots) {
    problems.push_back("the queue holds " + std::to_string(state.queue.queueCount));
  }
  if (state.supply.paper < 0 || state.supply.ink < 0) {
    problems.push_back("the supply fell below zero: " + std::to_string(state.supply.paper) +
                       " sheets, " + std::to_string(state.supply.ink) + " ink");
  }
  // With the next check this ties the two fields together: the printer is idle exactly when the
  // queue is empty. Code that changes one must bring the other into line before it releases the
  // lock.
  if (state.queue.queueCount > 0 && state.printer == PrinterState::kIdle) {
    problems.push_back("a job waits with no worker");
  }
  if (state.printer != PrinterState::kIdle && state.queue.queueCount == 0) {
    problems.push_back("a worker runs with nothing left to print");
  }
  return problems;
}

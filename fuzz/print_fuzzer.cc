// Any file content, printed by the worker in simulated time: the measures
// predict exactly what the print consumes and writes, and every printed line
// is the head of its input line, at most 30 bytes and ended; the ink and the
// pages are also the model's, counted here from the rules alone.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/standard_output.h"
#include "service/job_queue.h"
#include "service/print_worker.h"
#include "service/state.h"
#include "tests/support/fake_env.h"
#include "tests/support/file_measures.h"
#include "tests/support/print_form.h"
#include "text/measures.h"

namespace {

constexpr double kPaper = 1e6;
constexpr double kInk = 1e9;
constexpr char kOutput[] = "20260304050607.txt";  // the fake clock's start

char scratchFolder[] = "/tmp/printsim-fuzz-XXXXXX";

// The fuzzer ends through exit(), after its runs or at a finding.
void RemoveScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchFolder, ignored);
}

FakeEnv& Clock() {
  static FakeEnv* env = [] {
    auto* fake = new FakeEnv;
    platform::InstallEnv(fake);
    FUZZ_CHECK(mkdtemp(scratchFolder) != nullptr);
    FUZZ_CHECK(chdir(scratchFolder) == 0);
    std::atexit(RemoveScratchFolder);
    return fake;
  }();
  return *env;
}

// The input's lines as the printer reads them, each without its newline.
std::vector<std::string> InputLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < content.size()) {
    size_t end = content.find('\n', at);
    size_t size = end == std::string::npos ? content.size() - at : end - at + 1;
    if (size > static_cast<size_t>(kLineBytes)) size = kLineBytes;
    std::string line = content.substr(at, size);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
    at += size;
  }
  return lines;
}

// The ink of the printed form of `content`, from the rules: each line as it
// is read (up to 254 bytes, through its newline) is copied up to 30 bytes,
// its own newline with it when it ends within them; a copied space takes no
// ink, every other copied byte one unit.
std::int64_t ModelInk(const std::string& content) {
  std::int64_t ink = 0;
  std::size_t at = 0;
  while (at < content.size()) {
    const std::size_t newline = content.find('\n', at);
    std::size_t size = newline == std::string::npos ? content.size() - at : newline - at + 1;
    if (size > 254) size = 254;
    const bool ended = content[at + size - 1] == '\n';
    const std::size_t text = ended ? size - 1 : size;
    const std::size_t copied = text >= 30 ? 30 : size;
    for (std::size_t i = 0; i < copied; ++i) ink += content[at + i] != ' ' ? 1 : 0;
    at += size;
  }
  return ink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeEnv& clock = Clock();
  const std::string content(reinterpret_cast<const char*>(data), size);
  std::ofstream("in.txt", std::ios::binary) << content;

  ResetServiceState();
  AddToPrinterSupply(kPaper - kStartPaper, kInk - kStartInk);
  const std::int64_t ink = CountInk("in.txt");
  const std::int64_t pages = CountPages("in.txt");
  const std::vector<std::string> lines = InputLines(content);
  FUZZ_CHECK(CountLines("in.txt") == static_cast<std::int64_t>(lines.size()));
  FUZZ_CHECK(ink == ModelInk(content));
  FUZZ_CHECK(pages == static_cast<std::int64_t>((lines.size() + 9) / 10));

  clock.Reset();
  platform::StartOutputCapture();
  {
    platform::MutexLock lock(&Service().lock);
    EnqueueJob(Service().queue, "user", "in.txt");
  }
  PrintQueuedJobsForTesting();
  platform::StopOutputCapture();

  const std::string output = ReadBytes(kOutput);
  std::remove(kOutput);
  FUZZ_CHECK(output.empty() || output.back() == '\n');
  const std::vector<std::string> printed = SplitLines(output);

  // Walk the expected layout: each input line's head, a stamp after every
  // tenth line and after the last.
  size_t next = 0;
  std::int64_t stamps = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(next < printed.size());
    const std::string& line = printed[next++];
    FUZZ_CHECK(line.size() <= static_cast<size_t>(kPrintWidth));
    FUZZ_CHECK(line == lines[i].substr(0, kPrintWidth));
    if ((i + 1) % kLinesPerPage == 0 || i + 1 == lines.size()) {
      FUZZ_CHECK(next < printed.size());
      FUZZ_CHECK(IsPageStamp(printed[next++]));
      ++stamps;
    }
  }
  FUZZ_CHECK(next == printed.size());

  const Supply left = PrinterLevels();
  FUZZ_CHECK(stamps == pages);
  FUZZ_CHECK(left.paper == kPaper - static_cast<double>(pages));
  FUZZ_CHECK(left.ink == kInk - static_cast<double>(ink));
  return 0;
}

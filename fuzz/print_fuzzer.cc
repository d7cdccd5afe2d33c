// Any file content, printed by the worker in simulated time: what it writes
// is the model's printed form of the content byte for byte (each line's
// head, at most 30 bytes and ended, a stamp after each page), and the
// measures and what the print consumes are the model's too.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/standard_output.h"
#include "service/job_queue.h"
#include "service/print_worker.h"
#include "service/state.h"
#include "tests/model/service_model.h"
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

// What printing `content` whole writes, from the model's rules: each line's
// printed form, and a stamp after every tenth line and after the last.
std::string ModelPrint(const std::vector<std::string>& lines, std::int64_t& ink) {
  std::string print;
  ink = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::int64_t lineInk = 0;
    print += model::PrintedLine(lines[i], lineInk);
    ink += lineInk;
    if ((i + 1) % 10 == 0 || i + 1 == lines.size()) print += model::kStampLine;
  }
  return print;
}

// `output` with each page stamp as the model writes it.
std::string StampsAsModelled(const std::string& output) {
  std::string text;
  std::string_view rest = output;
  while (!rest.empty()) {
    const std::string_view line = NextLine(rest);
    text += IsPageStamp(line) ? std::string(model::kStampLine) : std::string(line) + "\n";
  }
  return text;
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
  const std::vector<std::string> lines = model::LinesOf(content);
  std::int64_t modelInk = 0;
  const std::string expected = ModelPrint(lines, modelInk);
  FUZZ_CHECK(CountLines("in.txt") == static_cast<std::int64_t>(lines.size()));
  FUZZ_CHECK(ink == modelInk);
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
  FUZZ_CHECK(StampsAsModelled(output) == expected);

  const Supply left = PrinterLevels();
  FUZZ_CHECK(left.paper == kPaper - static_cast<double>(pages));
  FUZZ_CHECK(left.ink == kInk - static_cast<double>(ink));
  return 0;
}

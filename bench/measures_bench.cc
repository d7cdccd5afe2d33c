// Throughput of a job's passes over a large generated text file, each beside
// a plain read of the same file in 64 KiB chunks in the same run ("vs_chunks":
// time over that read's time): the admission pass (ink, lines and pages in
// one pass) with each block kernel, the printed-form copy, and a whole job
// through the real worker into a real file, its page pauses aside.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/env.h"
#include "platform/standard_output.h"
#include "service/job_queue.h"
#include "service/print_worker.h"
#include "service/state.h"
#include "tests/support/fake_env.h"
#include "text/digest.h"
#include "text/measures.h"
#include "text/printed_output.h"
#include "text/text_scan.h"

namespace {

constexpr size_t kFileBytes = 100u * 1024 * 1024;

// Written afresh by every run, so that the page cache holds all of it.
const std::string& BenchFile() {
  static const std::string path = [] {
    const char* given = std::getenv("PRINTSIM_BENCH_FILE");
    std::string name = given != nullptr ? given : "/tmp/printsim-bench-100MB.txt";
    // Lines of 0 to 120 bytes: words, spaces, now and then Korean text.
    std::mt19937 random(42);
    const std::string words[] = {"print ", "queue ", "paper ", "ink ", "종이 ", "잉크 ", "\t", "x"};
    std::string text;
    text.reserve(kFileBytes + 256);
    while (text.size() < kFileBytes) {
      const size_t length = random() % 121;
      const size_t start = text.size();
      while (text.size() - start < length) text += words[random() % 8];
      text += '\n';
    }
    text.resize(kFileBytes);
    std::FILE* out = std::fopen(name.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return name;
  }();
  return path;
}

double chunkPassSeconds = 0;  // per pass, from the chunk read

// Runs `pass` once per iteration and reports throughput and the ratio to the
// chunk read.
template <typename PassFunction>
void Measure(benchmark::State& state, PassFunction pass, bool isChunkPass = false) {
  const std::string& path = BenchFile();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pass(path.c_str()));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perPass = seconds / static_cast<double>(state.iterations());
  if (isChunkPass) chunkPassSeconds = perPass;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  if (chunkPassSeconds > 0) state.counters["vs_chunks"] = perPass / chunkPassSeconds;
}

// The reference: the bytes read into a page-aligned 64 KiB buffer, nothing else.
size_t ChunkPass(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  ReadBuffer buffer;
  size_t total = 0;
  for (size_t got; (got = std::fread(buffer.data(), 1, ReadBuffer::kBytes, file)) > 0;) {
    total += got;
  }
  std::fclose(file);
  return total;
}

// The admission pass with a given kernel, as MeasureStream runs it.
template <TextScan::Kernel kKernel>
std::int64_t AdmissionPass(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  ReadBuffer buffer;
  TextScan scan(kKernel);
  for (size_t got; (got = std::fread(buffer.data(), 1, ReadBuffer::kBytes, file)) > 0;) {
    scan.Feed(buffer.data(), got);
  }
  std::fclose(file);
  scan.Finish();
  return scan.ink() + scan.lines();
}

// The digest of each block, as the measure keeps them and the print checks
// them: its cost over a chunk read is what telling a change by the bytes
// costs each pass.
std::uint64_t DigestPass(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  ReadBuffer buffer;
  std::uint64_t all = 0;
  for (size_t got; (got = std::fread(buffer.data(), 1, ReadBuffer::kBytes, file)) > 0;) {
    all ^= Digest(buffer.data(), got);
  }
  std::fclose(file);
  return all;
}

// Each line's printed form into an output as the worker writes it, without
// the worker's charges and stamps.
size_t PrintedFormCopy(const char* path) {
  std::FILE* in = std::fopen(path, "r");
  PrintedOutput out(std::fopen("/dev/null", "w"));
  LineReader reader(in);
  const char* line = nullptr;
  int length = 0;
  size_t ink = 0;
  while (reader.Next(line, length)) ink += static_cast<size_t>(out.PrintLine(line, length));
  out.Close();
  std::fclose(in);
  return ink;
}

// A whole job through the worker: admission, then the print into a new file,
// with every page stamped and flushed and the pauses in simulated time.
size_t WholeJob(const char* path) {
  static FakeEnv* clock = [] {
    auto* env = new FakeEnv;
    platform::InstallEnv(env);
    platform::StartOutputCapture();
    return env;
  }();
  char folder[] = "/tmp/printsim-job-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  ResetServiceState();
  clock->Reset();
  AddToPrinterSupply(1e9, 1e12);
  {
    platform::MutexLock lock(&Service().lock);
    EnqueueJob(Service().queue, "user", path);
  }
  PrintQueuedJobsForTesting();
  std::error_code ignored;
  std::filesystem::current_path("/tmp");
  const size_t written = std::filesystem::file_size(
      std::filesystem::path(folder) / OutputFileName(platform::UtcTime(FakeEnv::kStart)), ignored);
  std::filesystem::remove_all(folder, ignored);
  return written;
}

void BM_ChunkReadPass(benchmark::State& state) { Measure(state, ChunkPass, true); }
void BM_AdmissionPortable(benchmark::State& state) {
  Measure(state, AdmissionPass<TextScan::Kernel::kPortable>);
}
void BM_AdmissionAvx2(benchmark::State& state) {
  if (!TextScan::Avx2Available()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  Measure(state, AdmissionPass<TextScan::Kernel::kAvx2>);
}
void BM_DigestPass(benchmark::State& state) { Measure(state, DigestPass); }
void BM_PrintedFormCopy(benchmark::State& state) { Measure(state, PrintedFormCopy); }
void BM_WholeJob(benchmark::State& state) { Measure(state, WholeJob); }

// Registered in this order so the chunk read runs first.
BENCHMARK(BM_ChunkReadPass)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AdmissionPortable)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AdmissionAvx2)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DigestPass)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PrintedFormCopy)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_WholeJob)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();

// Throughput of the document measures and of the printed-form copy on a large
// generated text file, each beside two plain buffered read passes over the
// same file in the same run: in 64 KiB chunks ("vs_chunks": time over that
// pass's time) and line by line with fgets ("vs_lines").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "service/measures.h"

namespace {

constexpr size_t kFileBytes = 100u * 1024 * 1024;
constexpr size_t kChunk = 64 * 1024;

const std::string& BenchFile() {
  static const std::string path = [] {
    const char* given = std::getenv("PRINTSIM_BENCH_FILE");
    std::string name = given != nullptr ? given : "/tmp/printsim-bench-100MB.txt";
    std::FILE* existing = std::fopen(name.c_str(), "r");
    if (existing != nullptr) {
      std::fseek(existing, 0, SEEK_END);
      const long size = std::ftell(existing);
      std::fclose(existing);
      if (size == static_cast<long>(kFileBytes)) return name;
    }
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

double readPassSeconds = 0;  // per pass, from the chunk read pass
double linePassSeconds = 0;  // per pass, from the line read pass

enum class Pass { kChunks, kLines, kMeasure };

// Runs `pass` once per iteration and reports throughput and the ratio to the
// read pass.
template <typename PassFunction>
void Measure(benchmark::State& state, PassFunction pass, Pass kind) {
  const std::string& path = BenchFile();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pass(path.c_str()));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perPass = seconds / static_cast<double>(state.iterations());
  if (kind == Pass::kChunks) readPassSeconds = perPass;
  if (kind == Pass::kLines) linePassSeconds = perPass;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  if (readPassSeconds > 0) state.counters["vs_chunks"] = perPass / readPassSeconds;
  if (linePassSeconds > 0) state.counters["vs_lines"] = perPass / linePassSeconds;
}

size_t ReadPass(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  std::vector<char> buffer(kChunk);
  size_t total = 0;
  for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) total += got;
  std::fclose(file);
  return total;
}

// The same file read line by line through a buffered stream, as a plain
// text-file reader does.
size_t LinePass(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  char line[kLineBytes + 1];
  size_t lines = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) ++lines;
  std::fclose(file);
  return lines;
}

// The worker's copy without its pacing: each line's printed form into a
// buffered stream.
size_t PrintedFormCopy(const char* path) {
  std::FILE* in = std::fopen(path, "r");
  std::FILE* out = std::fopen("/dev/null", "w");
  LineReader reader(in);
  const char* line = nullptr;
  int length = 0;
  size_t ink = 0;
  while (reader.Next(line, length)) {
    const PrintedLine printed = PrintedForm(line, length);
    std::fwrite(line, 1, static_cast<size_t>(printed.copied), out);
    if (printed.addsNewline) std::fputc('\n', out);
    ink += static_cast<size_t>(printed.ink);
  }
  std::fclose(out);
  std::fclose(in);
  return ink;
}

void BM_ChunkReadPass(benchmark::State& state) { Measure(state, ReadPass, Pass::kChunks); }
void BM_LineReadPass(benchmark::State& state) { Measure(state, LinePass, Pass::kLines); }
void BM_CountInk(benchmark::State& state) { Measure(state, CountInk, Pass::kMeasure); }
void BM_CountLines(benchmark::State& state) { Measure(state, CountLines, Pass::kMeasure); }
void BM_PrintedFormCopy(benchmark::State& state) {
  Measure(state, PrintedFormCopy, Pass::kMeasure);
}

// Registered in this order so the read passes run first.
BENCHMARK(BM_ChunkReadPass)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LineReadPass)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CountInk)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CountLines)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PrintedFormCopy)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();

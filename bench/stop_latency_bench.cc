// Real time from a stop raised while the worker pauses between pages to the
// worker's end, on the real clock.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/env.h"
#include "platform/standard_output.h"
#include "platform/thread.h"
#include "service/job_queue.h"
#include "service/print_worker.h"
#include "service/state.h"

namespace {

// The real Env, telling when the worker has begun a page pause.
class PauseWatchingEnv final : public platform::Env {
 public:
  // Raised on the worker's thread and polled without a lock on the benchmark's, hence atomic.
  std::atomic<bool> pausing{false};

  std::time_t Now() override { return platform::RealEnv().Now(); }
  bool LocalTime(std::time_t t, std::tm& local) override {
    return platform::RealEnv().LocalTime(t, local);
  }
  void SleepMs(int ms) override { platform::RealEnv().SleepMs(ms); }
  // The flag goes up before the real wait starts, while the caller still holds `mutex`. Nothing
  // here lowers it again, so each iteration must.
  void WaitMs(platform::Mutex& mutex, platform::CondVar& cv, int ms,
              const std::function<bool()>& done) REQUIRES(mutex) override {
    pausing = true;
    platform::RealEnv().WaitMs(mutex, cv, ms, done);
  }
  bool StartDetachedThread(std::function<void()> body) override {
    return platform::RealEnv().StartDetachedThread(std::move(body));
  }
};

void BM_StopDuringPause(benchmark::State& state) {
  char folder[] = "/tmp/printsim-stop-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
    state.SkipWithError("no scratch folder");
    return;
  }
  std::string text;
  // The job has to reach a pause between pages: if it ended without one, `pausing` would stay
  // false and the loop below would spin forever.
  for (int i = 0; i < 25; ++i) text += "a line of the job\n";
  std::FILE* file = std::fopen("in.txt", "w");
  std::fputs(text.c_str(), file);
  std::fclose(file);

  PauseWatchingEnv env;
  platform::InstallEnv(&env);
  platform::StartOutputCapture();
  for (auto _ : state) {
    ResetServiceState();
    // Left true from the last iteration, it would let the stop go out before this job's pause.
    env.pausing = false;
    {
      platform::MutexLock lock(&Service().lock);
      EnqueueJob(Service().queue, "user", "in.txt");
    }
    // Stamped on the worker's own thread, so the thread's exit and the join stay out of the
    // figure; the join ensures it is set before it is read.
    std::atomic<std::chrono::steady_clock::time_point> ended{};
    platform::JoinableThread worker([&] {
      PrintQueuedJobsForTesting();
      ended = std::chrono::steady_clock::now();
    });
    while (!env.pausing) platform::YieldThread();
    // Taking the lock waits until the worker is inside its timed wait.
    const auto raised = std::chrono::steady_clock::now();
    SetStopSignal(1);
    worker.Join();
    state.SetIterationTime(std::chrono::duration<double>(ended.load() - raised).count());
  }
  platform::StopOutputCapture();
  // `env` lives on this stack frame, so it must not stay installed past the return.
  platform::InstallEnv(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Only the set latency counts as time, so the fixed count keeps the library from adding iterations
// to fill its minimum time.
BENCHMARK(BM_StopDuringPause)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();

/*
 * Gives each test a service in a known state and takes it down again. SetUp resets the shared
 * state, registers three users, starts capturing the console and enters a scratch folder. The
 * virtual-time methods switch the scheduler and the fake clock together. WriteFile notes the names
 * it writes, and OutputFiles leaves those names out of the folder's listing.
 */
#include "tests/service_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/standard_output.h"
#include "service/job_queue.h"
#include "service/print_worker.h"
#include "sim/virtual_time.h"
#include "tests/support/print_form.h"

void PrintQueued(const std::vector<std::string>& files) {
  {
    // Held only while the jobs go in: this block ends, and releases the lock, before the worker
    // runs on the same thread.
    platform::MutexLock lock(&Service().lock);
    for (const std::string& file : files) EnqueueJob(Service().queue, "userA", file);
  }
  platform::StartOutputCapture();
  PrintQueuedJobsForTesting();
}

void ServiceTest::SetUp() {
  ResetServiceState();
  SetUsers({"userA", "userB", "userC"});
  platform::StartOutputCapture();

  scratch_ = std::make_unique<ScratchFolder>(ScratchFolder::Enter::kYes);
  folder = scratch_->path();
}

void ServiceTest::TearDown() {
  // Comes first, while the clock, the capture and the folder a late thread may use still exist.
  // EXPECT rather than ASSERT, so that the cleanup below runs even when the wait fails.
  EXPECT_TRUE(WaitForPrintThreads(10000)) << "a print thread outlived its test";
  // A test may have called StopThreadsInVirtualTime already.
  if (sim::VirtualTimeRunning()) sim::StopVirtualTime();
  env->RunOnSimulatedClock(false);
  platform::StopOutputCapture();
  scratch_.reset();
}

void ServiceTest::RunThreadsInVirtualTime(std::uint64_t seed) {
  sim::VirtualTimeOptions options;
  options.seed = seed;
  options.start = FakeEnv::kStart;
  options.threadName = "test";
  // The flag goes up before the scheduler starts and comes down after it stops, so the fake's own
  // clock is not used in between.
  env->RunOnSimulatedClock(true);
  sim::StartVirtualTime(options);
}

void ServiceTest::StopThreadsInVirtualTime() {
  sim::StopVirtualTime();
  env->RunOnSimulatedClock(false);
}

void ServiceTest::SetUsers(const std::vector<std::string>& names) { RegisterUsers(rows, names); }

std::vector<std::string> ServiceTest::Users() const {
  std::vector<std::string> names;
  for (int i = 0; i < Service().userCount; ++i) names.emplace_back(Service().UserList[i]);
  return names;
}

std::string ServiceTest::Console() const { return platform::CapturedOutput(); }

void ServiceTest::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream(folder / name, std::ios::binary) << content;
  inputs_.push_back(name);
}

std::string ServiceTest::ReadFile(const std::string& name) const {
  return ReadText((folder / name).string());
}

std::vector<std::string> ServiceTest::OutputFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Matched by name alone: an input that is later overwritten stays hidden.
    if (std::find(inputs_.begin(), inputs_.end(), name) == inputs_.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ServiceTest::SetSupply(double paper, double ink) {
  // Both levels change under one hold of the lock, so a reader holding it cannot see new paper
  // with old ink.
  platform::MutexLock lock(&Service().lock);
  Service().supply = Supply{paper, ink};
}

Supply ServiceTest::CurrentSupply() { return PrinterLevels(); }

// A run's story as it happens: the service's events, stamped with the
// program's clock and the thread they happened on, kept in memory until the
// trace and the timeline are written. Spans open and close on one thread;
// whatever a run leaves open (a page a stop cut, a run cut short) is closed
// when it ends, so that every thread's spans are balanced.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "service/events.h"
#include "service/state.h"

namespace trace {

struct Event {
  char phase = 'i';  // 'B' begin, 'E' end, 'i' instant, 'C' counter, 's'/'f' flow
  std::string name;
  std::string category;  // print, pause, worker, job, page, stop, refusal, admin, recharge, ...
  long long ts = 0;      // microseconds on the program's clock
  int thread = 0;        // the lane: 0 is the program's first thread
  int flow = 0;          // 's' and 'f': the request
  std::vector<std::pair<std::string, std::string>> text;  // arguments
  std::vector<std::pair<std::string, double>> numbers;
};

/// What was recorded: the events in order and the threads' names.
struct Recording {
  std::vector<Event> events;
  std::vector<std::string> threads;  // by lane
  std::string program;
  bool virtualTime = false;
  std::string seed;
  long long end = 0;  // the last timestamp
};

class Recorder final : public ServiceWatcher {
 public:
  /// Names the calling thread's lane 0 (`runner`, `console`).
  Recorder(std::string program, const std::string& mainThread);

  /// Everything so far, with every open span closed at the end: now, or for
  /// a thread outside the program's (an interrupt's), the last event.
  /// Recording goes on.
  Recording Snapshot(bool fromProgramThread = true);

  void PrintCalled(const std::string& user, const std::string& file) override;
  void PrintAnswered(RequestAnswer answer, int request) override;
  void PrintEnded() override;
  void StopSet(int value) override;
  void WorkerStarted() override;
  void WorkerEnded() override;
  void JobQueued(const std::string& user, const std::string& file, int length) override;
  void QueueFull(const std::string& user, const std::string& file) override;
  void QueueShortened(int length) override;
  void JobStarted(const std::string& user, const std::string& file, int request) override;
  void PageStarted(std::int64_t page) override;
  void PageEnded(std::int64_t page) override;
  void PauseStarted(int ms) override;
  void PauseEnded() override;
  void StopHonoured() override;
  void JobEnded(const JobReport& job) override;
  void SupplyChanged(const Supply& levels) override;
  void AdminCommandRun(const char* command) override;
  void RechargeStep(int paper, int ink) override;

 private:
  struct Lane {
    std::vector<std::string> open;  // names of the spans open on it, innermost last
    std::string user, file;         // of its latest Print call
    std::string job;                // the file of the job it prints
  };

  int LaneOfThisThread() REQUIRES(lock_);
  Event Make(char phase, const std::string& name, const char* category) REQUIRES(lock_);
  void Begin(Event event) REQUIRES(lock_);
  /// Ends the innermost span called `name` on this lane, and any opened
  /// inside it first.
  void End(const std::string& name, const Event& closing) REQUIRES(lock_);
  void Counter(const char* name, const char* key, double value) REQUIRES(lock_);

  platform::SystemMutex lock_;
  const int generation_;
  std::string program_;
  bool virtualTime_ = false;
  std::string seed_;
  std::vector<Event> events_ GUARDED_BY(lock_);
  std::vector<std::string> names_ GUARDED_BY(lock_);
  std::vector<Lane> lanes_ GUARDED_BY(lock_);
  // Per counter, its latest sample in events_ and how many it has.
  struct CounterSamples {
    size_t latest = 0;
    int count = 0;
  };
  std::map<std::string, CounterSamples> counters_ GUARDED_BY(lock_);
  double paper_ GUARDED_BY(lock_) = -1;
  double ink_ GUARDED_BY(lock_) = -1;
};

}  // namespace trace

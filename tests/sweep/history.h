// A run's history, and its check against the model of the service: what
// every thread showed (its console text, its standard error, the events of
// the story, each command's call and return), in the order the threads
// showed it, and a search for an order of the model's steps that shows
// exactly that.
//
// The search is Wing and Gong's, as Porcupine and Knossos run it: a step of
// a thread lies after the last thing its thread showed before it and no
// later than the first thing it shows itself (or, showing nothing, the next
// thing its thread shows); a step may come next only when no other thread's
// pending step must come before it. Most steps show an event made under the
// service's lock, so the window of pending steps is a few wide; the states
// met are remembered, so two orders that lead to the same state are
// searched once; and the search gives up after a bound of states, said as
// a failure, never as a pass.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "service/events.h"
#include "tests/model/service_model.h"

/// One thing a thread showed: console text, standard error's text or an
/// event, written as the model writes it, and its place in the run's order.
struct Shown {
  std::string text;
  std::uint32_t at = 0;
};

class History final : public ServiceWatcher {
 public:
  /// Takes the history of the run from now: the captured console and
  /// standard error, the service's events (through the sweep's watcher),
  /// and what the caller notes. One at a time.
  void Begin();
  /// Stops taking it.
  void End();
  /// Notes `words` as an event of the calling thread.
  void Note(const std::string& words);
  /// Notes `words`, or console text, as thread `thread`'s: for a test that
  /// writes a history by hand.
  void NoteOn(std::uint64_t thread, const std::string& words);
  void TextOn(std::uint64_t thread, const std::string& text);
  /// Whether the service's events reach it: not in a run recorded for its
  /// story, which the recorder watches instead.
  bool Watched() const { return watched_; }

  /// How many times any thread showed the event `words`.
  int Count(const std::string& words) const;
  /// What each thread showed, by its key, in order.
  const std::map<std::uint64_t, std::vector<Shown>>& threads() const { return threads_; }

  void Text(bool error, std::string_view said);

  void PrintThreadBegan(int request) override;
  void PrintAnswered(RequestAnswer answer, int request) override;
  void StopSet(int value) override;
  void WorkerStarted() override;
  void WorkerEnded() override;
  void JobQueued(const std::string& user, const std::string& file, int length) override;
  void QueueFull(const std::string& user, const std::string& file) override;
  void QueueShortened(int length) override;
  void JobStarted(const std::string& user, const std::string& file, int request) override;
  void PageEnded(std::int64_t page) override;
  void StopHonoured() override;
  void JobEnded(const JobReport& job) override;
  void SupplyChanged(const Supply& levels) override;
  void RechargeStep(int paper, int ink) override;

 private:
  void Add(std::uint64_t thread, std::string text);

  std::map<std::uint64_t, std::vector<Shown>> threads_;
  std::uint32_t at_ = 0;
  bool watched_ = false;
};

/// What the search found.
struct Explanation {
  bool explained = false;
  std::string why;           // when not: what no order explains, and where
  std::uint64_t states = 0;  // states searched
  model::State end;          // when explained: the model after the run
};

/// Searches for an order of the model's steps, from `start` with runner i
/// giving `programs[i]`, that shows what `history` holds, thread for thread,
/// within the run's order; one whose end `accept` takes ("" for yes, else
/// why not). Gives up after `bound` states.
Explanation Explain(const History& history, const model::State& start,
                    const std::vector<std::vector<model::Command>>& programs,
                    const std::function<std::string(const model::State&)>& accept,
                    std::uint64_t bound);

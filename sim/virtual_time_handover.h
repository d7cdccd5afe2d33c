// How the turn passes from one simulated thread to the next: a switch of
// fibers on the system thread that started the simulation, or the gates of
// threads that each run on a system thread of their own. Only
// sim/virtual_time*.cc include this.
#pragma once

#include <memory>

#include "sim/virtual_time_thread.h"

namespace sim {
namespace virtual_time {

class HandOver {
 public:
  /// `life` is what a started thread runs once it first has the turn: its
  /// body and its end, after which it never runs again.
  explicit HandOver(void (*life)(Thread*)) : life_(life) {}
  virtual ~HandOver() = default;
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  /// The simulated thread the calling system thread runs, `current` being
  /// the one that holds the turn; null for a thread outside the simulation.
  virtual Thread* Running(Thread* current) const = 0;
  /// Makes the calling system thread the simulation's first thread, `main`.
  virtual void Adopt(Thread* main) = 0;
  /// Readies `thread` to run its life when first handed the turn; false
  /// when the system refused it a fiber's stack or a thread.
  virtual bool Prepare(Thread* thread) = 0;
  /// Hands the turn from `me` to `next`, and returns when `me` has it again;
  /// an `ending` thread never does.
  virtual void Pass(Thread* me, Thread* next, bool ending) = 0;
  /// The simulation stops on the calling thread, the first one.
  virtual void Leave() = 0;

 protected:
  void (*const life_)(Thread*);
};

std::unique_ptr<HandOver> NewFiberHandOver(void (*life)(Thread*));
std::unique_ptr<HandOver> NewGateHandOver(void (*life)(Thread*));

}  // namespace virtual_time
}  // namespace sim

#include "sim/virtual_time_handover.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/fiber.h"
#include "platform/thread.h"

namespace sim {
namespace virtual_time {
namespace {

namespace fiber = platform::fiber;

// Fibers: every simulated thread a stack of its own on the system thread
// that started the simulation, a hand-over a switch of registers. errno is
// the system thread's, so each fiber keeps its own across a switch.
class FiberHandOver final : public HandOver {
 public:
  using HandOver::HandOver;

  Thread* Running(Thread* current) const override { return onHost_ ? current : nullptr; }

  void Adopt(Thread* main) override {
    host_ = fiber::EnterFromThread();
    main->fiber = host_;
    main->host = true;
    onHost_ = true;
  }

  bool Prepare(Thread* thread) override {
    life = life_;
    thread->fiber = fiber::Create(Run, thread);
    return thread->fiber != nullptr;
  }

  void Pass(Thread* me, Thread* next, bool ending) override {
    me->savedErrno = errno;
    fiber::Switch(me->fiber, next->fiber, ending);
    errno = me->savedErrno;
  }

  void Leave() override {
    onHost_ = false;
    if (host_ != nullptr) fiber::LeaveToThread(host_);
    host_ = nullptr;
  }

 private:
  // A fiber's start: its life, which hands the turn on for good.
  static void Run(void* argument) {
    auto* me = static_cast<Thread*>(argument);
    fiber::Begin(me->fiber);
    errno = 0;
    life(me);
    std::fprintf(stderr, "virtual time: an ended thread ran again\n");
    std::abort();
  }

  static inline void (*life)(Thread*) = nullptr;    // the fibers' entry takes no more
  static inline thread_local bool onHost_ = false;  // this is the system thread they run on
  fiber::Fiber* host_ = nullptr;
};

// System threads: every simulated thread on one of its own, waiting at its
// gate until another opens it; a hand-over opens the next gate and waits at
// its own.
class GateHandOver final : public HandOver {
 public:
  using HandOver::HandOver;

  Thread* Running(Thread*) const override { return self_; }

  void Adopt(Thread* main) override { self_ = main; }

  bool Prepare(Thread* thread) override {
    void (*const life)(Thread*) = life_;
    return platform::StartSystemThread([thread, life] {
      thread->gate.Wait();
      self_ = thread;
      life(thread);
      // Its end handed the turn on: this system thread is no simulated one.
      self_ = nullptr;
    });
  }

  void Pass(Thread* me, Thread* next, bool ending) override {
    next->gate.Open();
    // An ended thread's record may go as soon as the next thread runs.
    if (!ending) me->gate.Wait();
  }

  void Leave() override { self_ = nullptr; }

 private:
  static inline thread_local Thread* self_ = nullptr;  // the simulated thread this one is
};

}  // namespace

std::unique_ptr<HandOver> NewFiberHandOver(void (*life)(Thread*)) {
  return std::make_unique<FiberHandOver>(life);
}

std::unique_ptr<HandOver> NewGateHandOver(void (*life)(Thread*)) {
  return std::make_unique<GateHandOver>(life);
}

}  // namespace virtual_time
}  // namespace sim

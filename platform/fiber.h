// Fibers: threads of execution that share one system thread and hand it to
// each other by name, for the simulated threads of virtual time, which run
// one at a time anyway: a hand-over is a switch of stacks, not a wake-up of
// another system thread. Each fiber has a stack of its own (pooled, with a
// guard page below it on Linux), and the sanitizers are told of every
// switch. Only the simulation (sim/virtual_time_handover.cc) uses them.
#pragma once

namespace platform {
namespace fiber {

struct Fiber;

/// The calling system thread as a fiber: the one a simulation starts and
/// ends on.
Fiber* EnterFromThread();
/// Back to a plain thread; `host` is what EnterFromThread gave.
void LeaveToThread(Fiber* host);

/// A new fiber that runs `entry(argument)` once switched to. `entry` never
/// returns: it switches away for the last time. Null when no stack could be
/// had, errno saying why.
Fiber* Create(void (*entry)(void*), void* argument);

/// Must be the first call of a fiber's entry.
void Begin(Fiber* self);

/// Suspends `from`, the running fiber, and runs `to`; returns once another
/// fiber switches back to `from`. `last`: `from` has ended and never runs
/// again.
void Switch(Fiber* from, Fiber* to, bool last = false);

/// Frees a fiber that has ended or never ran, from another fiber; its stack
/// is kept for the next one.
void Destroy(Fiber* fiber);

}  // namespace fiber
}  // namespace platform

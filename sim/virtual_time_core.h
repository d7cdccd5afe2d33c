// The scheduler core's entry points, which the hooks (simulation_hooks.cc)
// hand the door's calls to. Only sim/virtual_time*.cc and
// sim/simulation_hooks.cc include this.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/mutex.h"
#include "sim/virtual_time_thread.h"

namespace sim {
namespace virtual_time {

void Lock(Mutex* mutex);
void Unlock(Mutex* mutex);
bool TryLock(Mutex* mutex);
/// A timed wait on `cv` in simulated time; true when `done(context)` holds.
bool WaitFor(Mutex* mutex, CondVar* cv, int ms, bool (*done)(void*), void* context);
void NotifyAll(CondVar* cv);
bool StartThread(std::function<void()> body);
Thread* StartJoinable(std::function<void()> body);
void Join(Thread* thread);
void SleepFor(int ms);
void YieldTurn();
/// The calling thread opens or creates a file, which takes a machine time.
void FileCall();
void FileWrite();
/// The calling thread's key: a simulated thread's own, or that of a system
/// thread outside the simulation.
std::uint64_t CurrentKey();

}  // namespace virtual_time

/// Puts the simulation in charge of the door's threads, locks and clock,
/// and, where no other Env stands in for the real one, the calendar.
void InstallHooks();
/// Gives them back: the simulation stopped.
void UninstallHooks();
/// True while they are installed.
bool HooksInstalled();

}  // namespace sim

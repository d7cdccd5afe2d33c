// Where the locks and threads of platform/ hand over to a running
// simulation (virtual_time.h). Only platform/ calls these.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {

class Mutex;
class CondVar;

/// The system's own thread start (detached), sleep and yield, simulation or
/// not: each half of the threads has its own.
bool StartSystemThread(std::function<void()> body);
void SleepSystemThread(int ms);
void YieldSystemThread();
/// A thread key no thread had: for a simulated thread.
std::uint64_t NewThreadKey();
/// The calling system thread's key, never 0 and never reused.
std::uint64_t SystemThreadKey();

namespace virtual_time {

extern std::atomic<bool> running;

/// Read at every lock, wait and thread start: one predictable branch.
inline bool Running() { return running.load(std::memory_order_relaxed); }

void Lock(Mutex* mutex);
void Unlock(Mutex* mutex);
bool TryLock(Mutex* mutex);
/// A timed wait on `cv` in simulated time; true when `done(context)` holds.
bool WaitFor(Mutex* mutex, CondVar* cv, int ms, bool (*done)(void*), void* context);
void NotifyAll(CondVar* cv);

bool StartThread(std::function<void()> body);
void SleepFor(int ms);
void YieldTurn();

/// A simulated thread that a JoinableThread waits for.
struct Thread;
/// The simulated thread that holds `mutex`, or null.
Thread*& OwnerOf(const Mutex* mutex);
Thread* StartJoinable(std::function<void()> body);
void Join(Thread* thread);

/// Tells a running simulation that the calling thread opens or creates a
/// file, which takes a machine time; nothing otherwise.
void FileCall();

/// The calling thread's key (CurrentThreadKey): a simulated thread's own,
/// or that of a system thread outside the simulation.
std::uint64_t CurrentKey();

}  // namespace virtual_time
}  // namespace platform

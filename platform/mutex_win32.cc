// The Windows half of the locks: the system's slim reader/writer lock, taken
// exclusively, and its condition variable. Both are one pointer that starts
// all zero (SRWLOCK_INIT, CONDITION_VARIABLE_INIT) and needs no clean-up, so
// the header holds them as a plain pointer and windows.h stays in here.
#include <windows.h>

#include "platform/mutex.h"

namespace platform {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*), "a CONDITION_VARIABLE is one pointer");

PSRWLOCK Native(void*& storage) { return reinterpret_cast<PSRWLOCK>(&storage); }

PCONDITION_VARIABLE NativeCondition(void*& storage) {
  return reinterpret_cast<PCONDITION_VARIABLE>(&storage);
}

}  // namespace

void Mutex::Lock() {
  if (SimulationHooks* simulation = Simulated()) {
    simulation->Lock(*this);
  } else {
    AcquireSRWLockExclusive(Native(srwlock_));
  }
}

void Mutex::Unlock() {
  if (SimulationHooks* simulation = Simulated()) {
    simulation->Unlock(*this);
  } else {
    ReleaseSRWLockExclusive(Native(srwlock_));
  }
}

bool Mutex::TryLock() {
  if (SimulationHooks* simulation = Simulated()) return simulation->TryLock(*this);
  return TryAcquireSRWLockExclusive(Native(srwlock_)) != 0;
}

void SystemMutex::Lock() { AcquireSRWLockExclusive(Native(srwlock_)); }

void SystemMutex::Unlock() { ReleaseSRWLockExclusive(Native(srwlock_)); }

long long CondVar::MonotonicMs() { return static_cast<long long>(GetTickCount64()); }

void CondVar::WaitOnce(Mutex& mutex, long long ms) {
  // A timeout and a spurious wake-up look the same here: the caller checks
  // its condition and the time left either way.
  const DWORD wait = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
  SleepConditionVariableSRW(NativeCondition(condition_), Native(mutex.srwlock_), wait, 0);
}

void CondVar::NotifyAll() {
  if (SimulationHooks* simulation = Simulated()) {
    simulation->NotifyAll(*this);
  } else {
    WakeAllConditionVariable(NativeCondition(condition_));
  }
}

}  // namespace platform

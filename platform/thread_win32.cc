// The Windows half of the threads: the C runtime's _beginthreadex and the
// system's Sleep. The posix thread layer under std::thread crashes and loses
// detached threads under load in a static 32-bit build, so no thread of the
// program is started through it.
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/thread.h"
#include "platform/thread_native.h"

namespace platform {
namespace {

// The address space reserved for each thread's stack. The executable's
// default, 2 MiB, lets a 32-bit process hold only about a thousand threads
// at once, and a burst of print requests starts threads faster than ended
// ones give their stacks back. The program's threads need a few KiB: file
// data lives on the heap.
constexpr unsigned kStackReserveBytes = 64 * 1024;

unsigned __stdcall RunBody(void* argument) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return 0;
}

// How long a start that fails is tried again. Threads that have ended give
// back their stacks and system objects a little later: under Wine a burst of
// short threads makes about one start in four fail for a few milliseconds,
// then succeed, and a failed start is a lost print request.
constexpr ULONGLONG kStartRetryMs = 2000;

// Starts `body` on a new thread; its handle, or null when none could start.
HANDLE Start(std::function<void()> body) {
  auto* owned = new std::function<void()>(std::move(body));
  const ULONGLONG deadline = GetTickCount64() + kStartRetryMs;
  for (int tries = 0;; ++tries) {
    const uintptr_t handle = _beginthreadex(nullptr, kStackReserveBytes, RunBody, owned,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle != 0) return reinterpret_cast<HANDLE>(handle);
    if (GetTickCount64() >= deadline) break;
    Sleep(tries < 10 ? 0 : 1);
  }
  const int error = errno;  // the C runtime's reason for the last try
  delete owned;
  errno = error;
  return nullptr;
}

}  // namespace

bool StartSystemThread(std::function<void()> body) {
  HANDLE handle = Start(std::move(body));
  if (handle == nullptr) return false;
  // Detached: nobody waits for the thread, so its handle is let go at once.
  CloseHandle(handle);
  return true;
}

void SleepSystemThread(int ms) { Sleep(ms < 0 ? 0 : static_cast<DWORD>(ms)); }

void YieldSystemThread() { SwitchToThread(); }

void StartSystemJoinable(JoinableThread::Native& native, std::function<void()> body) {
  native.handle = Start(std::move(body));
  if (native.handle == nullptr) std::abort();
}

void JoinSystemJoinable(JoinableThread::Native& native) {
  if (native.handle == nullptr) return;
  WaitForSingleObject(native.handle, INFINITE);
  CloseHandle(native.handle);
  native.handle = nullptr;
}

}  // namespace platform

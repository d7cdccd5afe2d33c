// Fibers as Windows has them: the system keeps each one's stack, with its
// own guard page.
#include <windows.h>

#include <cerrno>

#include "platform/fiber.h"

namespace platform {
namespace fiber {

struct Fiber {
  void* handle = nullptr;
  void (*entry)(void*) = nullptr;
  void* argument = nullptr;
  bool converted = false;  // the host became a fiber for the simulation
};

namespace {

constexpr SIZE_T kStackCommit = 16 * 1024;
constexpr SIZE_T kStackReserve = 256 * 1024;

void WINAPI Run(void* parameter) {
  auto* self = static_cast<Fiber*>(parameter);
  self->entry(self->argument);
}

}  // namespace

Fiber* EnterFromThread() {
  auto* host = new Fiber;
  if (IsThreadAFiber()) {
    // The header's own read of the thread block trips GCC's bounds check.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    host->handle = GetCurrentFiber();
#pragma GCC diagnostic pop
  } else {
    host->handle = ConvertThreadToFiber(nullptr);
    host->converted = true;
  }
  return host;
}

void LeaveToThread(Fiber* host) {
  if (host->converted) ConvertFiberToThread();
  delete host;
}

Fiber* Create(void (*entry)(void*), void* argument) {
  auto* fiber = new Fiber;
  fiber->entry = entry;
  fiber->argument = argument;
  fiber->handle = CreateFiberEx(kStackCommit, kStackReserve, 0, Run, fiber);
  if (fiber->handle == nullptr) {
    delete fiber;
    errno = EAGAIN;
    return nullptr;
  }
  return fiber;
}

void Begin(Fiber*) {}

void Switch(Fiber*, Fiber* to, bool) { SwitchToFiber(to->handle); }

void Destroy(Fiber* fiber) {
  DeleteFiber(fiber->handle);
  delete fiber;
}

}  // namespace fiber
}  // namespace platform

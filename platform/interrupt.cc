#include "platform/interrupt.h"

#include <atomic>

#include "platform/interrupt_native.h"
#include "platform/mutex.h"

namespace platform {
namespace {

std::atomic<void (*)()> interruptAction{nullptr};
std::atomic<int> requestTaken{0};

// The lock is held while the action runs, so that a second caller (the
// program ending on its own while a signal comes, or the reverse) waits for
// the first: neither ends the process half-way through the other's files.
struct Once {
  SystemMutex lock;
  bool ran GUARDED_BY(lock) = false;
};

// Never destroyed: a signal may come while the program ends.
Once& TheAction() {
  static Once* once = new Once;
  return *once;
}

}  // namespace

void OnInterrupt(void (*action)()) {
  interruptAction.store(action);
  ListenForInterrupt();
}

void RunInterruptAction() {
  Once& once = TheAction();
  SystemMutexLock guard(&once.lock);
  void (*action)() = interruptAction.load();
  if (action == nullptr || once.ran) return;
  once.ran = true;
  action();
}

void RunEndInsteadOfInterruptAction(void (*end)()) {
  Once& once = TheAction();
  SystemMutexLock guard(&once.lock);
  if (once.ran) return;
  once.ran = true;
  end();
}

void NoteInterruptRequest(int request) { requestTaken.store(request); }

bool InterruptRequested() { return requestTaken.load() != 0 || InterruptPending(); }

const char* InterruptName() {
  const int request = requestTaken.load();
  return request == 0 ? "" : NameOfRequest(request);
}

void EndIfInterrupted() {
  const int request = requestTaken.load();
  if (request != 0) EndByRequest(request);
}

}  // namespace platform

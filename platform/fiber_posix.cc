// Fibers on Boost.Context's fcontext, stacks mapped with a guard page below
// them and kept in a pool. A switch saves and restores the registers alone:
// ucontext's also sets the signal mask, two system calls a switch, which
// cost a sweep's seed more than its scheduling. AddressSanitizer and
// ThreadSanitizer are told of every switch, so that both keep meaning what
// they say with many stacks on one thread.
#include <sys/mman.h>
#include <unistd.h>

#include <boost/context/detail/fcontext.hpp>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/fiber.h"

#if defined(__SANITIZE_ADDRESS__)
#define PRINTSIM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRINTSIM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define PRINTSIM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PRINTSIM_TSAN 1
#endif
#endif

#if defined(PRINTSIM_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(PRINTSIM_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {
namespace fiber {

namespace fcontext = boost::context::detail;

struct Fiber {
  fcontext::fcontext_t context = nullptr;  // where it resumes, while switched away
  void (*entry)(void*) = nullptr;
  void* argument = nullptr;
  char* mapping = nullptr;  // the guard page, then the stack
  const void* bottom = nullptr;
  std::size_t size = 0;
  void* tsan = nullptr;
  void* fakeStack = nullptr;  // AddressSanitizer's, while the fiber is switched away
  bool host = false;
};

namespace {

#if defined(PRINTSIM_ASAN) || defined(PRINTSIM_TSAN)
constexpr std::size_t kStackBytes = std::size_t{1024} * 1024;  // the sanitizers' frames are larger
#else
constexpr std::size_t kStackBytes = std::size_t{256} * 1024;
#endif
constexpr std::size_t kPoolMost = 64;

// Touched only by the one system thread a simulation runs on.
std::vector<char*> pool;
Fiber* switchedFrom = nullptr;
Fiber* switchedTo = nullptr;  // what a fiber's first run starts

std::size_t PageBytes() {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

char* TakeStack() {
  if (!pool.empty()) {
    char* mapping = pool.back();
    pool.pop_back();
    return mapping;
  }
  void* mapping = mmap(nullptr, PageBytes() + kStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  // A stack that overflows meets the guard page and faults, never the
  // stack below it.
  if (mprotect(mapping, PageBytes(), PROT_NONE) != 0) {
    const int error = errno;
    munmap(mapping, PageBytes() + kStackBytes);
    errno = error;
    return nullptr;
  }
  return static_cast<char*>(mapping);
}

void GiveBackStack(char* mapping) {
#if defined(PRINTSIM_ASAN)
  // What the last fiber left poisoned on it is no longer anyone's.
  __asan_unpoison_memory_region(mapping + PageBytes(), kStackBytes);
#endif
  if (pool.size() < kPoolMost) {
    pool.push_back(mapping);
    return;
  }
  munmap(mapping, PageBytes() + kStackBytes);
}

// Keeps where the fiber that switched away resumes: fcontext hands it to
// the one switched to, with the fiber it came from.
void KeepResumePoint(const fcontext::transfer_t& arrival) {
  static_cast<Fiber*>(arrival.data)->context = arrival.fctx;
}

// A fiber's first run: the switch to it said which one it is.
void Trampoline(fcontext::transfer_t arrival) {
  KeepResumePoint(arrival);
  Fiber* self = switchedTo;
  self->entry(self->argument);
  std::fputs("fiber: an entry returned\n", stderr);
  std::abort();
}

// On the fiber that was just switched to: finishes the sanitizer's switch,
// and learns the stack of the fiber it came from when that is the system
// thread's own.
void Arrived(Fiber* self) {
#if defined(PRINTSIM_ASAN)
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(self->fakeStack, &bottom, &size);
  if (switchedFrom != nullptr && switchedFrom->host && switchedFrom->bottom == nullptr) {
    switchedFrom->bottom = bottom;
    switchedFrom->size = size;
  }
#else
  (void)self;
#endif
}

}  // namespace

Fiber* EnterFromThread() {
  auto* host = new Fiber;
  host->host = true;
#if defined(PRINTSIM_TSAN)
  host->tsan = __tsan_get_current_fiber();
#endif
  return host;
}

void LeaveToThread(Fiber* host) { delete host; }

Fiber* Create(void (*entry)(void*), void* argument) {
  char* mapping = TakeStack();
  if (mapping == nullptr) return nullptr;
  auto* fiber = new Fiber;
  fiber->entry = entry;
  fiber->argument = argument;
  fiber->mapping = mapping;
  fiber->bottom = mapping + PageBytes();
  fiber->size = kStackBytes;
  // The stack grows down from its top.
  fiber->context =
      fcontext::make_fcontext(mapping + PageBytes() + kStackBytes, kStackBytes, Trampoline);
#if defined(PRINTSIM_TSAN)
  fiber->tsan = __tsan_create_fiber(0);
#endif
  return fiber;
}

void Begin(Fiber* self) { Arrived(self); }

void Switch(Fiber* from, Fiber* to, bool last) {
  switchedFrom = from;
  switchedTo = to;
#if defined(PRINTSIM_ASAN)
  __sanitizer_start_switch_fiber(last ? nullptr : &from->fakeStack, to->bottom, to->size);
#else
  (void)last;
#endif
#if defined(PRINTSIM_TSAN)
  __tsan_switch_to_fiber(to->tsan, 0);
#endif
  KeepResumePoint(fcontext::jump_fcontext(to->context, from));
  Arrived(from);
}

void Destroy(Fiber* fiber) {
#if defined(PRINTSIM_TSAN)
  __tsan_destroy_fiber(fiber->tsan);
#endif
  GiveBackStack(fiber->mapping);
  delete fiber;
}

}  // namespace fiber
}  // namespace platform

/*
 * Replaces the global allocation operators of the program it is linked into, so that one chosen
 * allocation on the calling thread fails. Each replaced new counts down the thread's plan before
 * it asks the C runtime for memory, and the matching delete gives the memory back. The plan and
 * its outcome are thread-local, so arm it and read the result on the thread under test.
 */
#include "tests/failing_allocator.h"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

thread_local long long untilFailure = 0;  // allocations left before the planned one; 0: none
thread_local bool failed = false;

// Fails once: with a plan of 3, two allocations pass, the third throws, and the count rests at 0,
// so later ones pass again.
void MeetPlan() {
  if (untilFailure == 0) return;
  if (--untilFailure == 0) {
    failed = true;
    throw std::bad_alloc();
  }
}

void* Allocate(std::size_t size) {
  MeetPlan();
  // malloc(0) may return null, which would look like exhaustion here, so an empty request takes
  // one byte.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  MeetPlan();
  const auto align = static_cast<std::size_t>(alignment);
#if defined(_WIN32)
  void* memory = _aligned_malloc(size == 0 ? 1 : size, align);
#else
  void* memory = nullptr;
  // posix_memalign rejects alignments below a pointer's size; with 8-byte pointers, 4 is raised to
  // 8.
  if (posix_memalign(&memory, align < sizeof(void*) ? sizeof(void*) : align,
                     size == 0 ? 1 : size) != 0) {
    memory = nullptr;
  }
#endif
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void FreeAligned(void* memory) {
#if defined(_WIN32)
  _aligned_free(memory);
#else
  std::free(memory);
#endif
}

}  // namespace

// An ordinal of 1 fails the very next allocation; 0 cancels the plan.
void FailAllocationForTesting(long long ordinal) {
  untilFailure = ordinal;
  failed = false;
}

bool AllocationFailedForTesting() { return failed; }

// NOLINTBEGIN: the replaceable allocation functions, by the standard's names.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// A planned failure counts here too, but comes back as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
// Aligned blocks need their own release, since _aligned_malloc memory must not reach free.
void operator delete(void* memory, std::align_val_t) noexcept { FreeAligned(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { FreeAligned(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { FreeAligned(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  FreeAligned(memory);
}
// NOLINTEND

// An allocator that fails on purpose: the program's operator new, replaced in
// the test program, throws std::bad_alloc at the n-th allocation that the
// arming thread makes, as a process out of memory would. One thread-local
// load an allocation when none is planned.
#pragma once

/// Makes the allocation `ordinal` (from 1) that this thread makes from now
/// fail, and none after it; 0 plans none.
void FailAllocationForTesting(long long ordinal);
/// True when the planned failure has come, and then none is planned.
bool AllocationFailedForTesting();

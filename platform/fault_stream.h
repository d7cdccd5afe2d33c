// The faulting stream of the POSIX half of files: only file_posix.cc and
// fault_stream_posix.cc include this.
#pragma once

#include <cstdio>

namespace platform {

/// `fd` as a stream for reading (`input`) or writing whose calls meet the
/// faults a test planned; null when none could be made.
std::FILE* FaultyStream(int fd, const char* mode, bool input);

}  // namespace platform

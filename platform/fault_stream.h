// The faulting streams of the POSIX half of files: only file_posix.cc,
// fault_stream_posix.cc and memory_files.cc include this.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdio>

#include "platform/fault.h"

namespace platform {

/// `fd` as a stream for reading (`input`) or writing whose calls meet the
/// faults a test planned; null when none could be made.
std::FILE* FaultyStream(int fd, const char* mode, bool input);

/// A write of a stream whose writes fail as a filling disk fails them, for
/// its cookie's write: the write a planned fault meets writes half of what
/// it was given, and every write after it fails with the same error (kept
/// in `writeError`). `write(data, size)` writes, as the system's write does.
template <typename Write>
ssize_t WriteAsADiskFills(int& writeError, const char* buffer, size_t size, Write write) {
  if (writeError != 0) {
    errno = writeError;
    return -1;
  }
  if (InjectedFault(Fault::kOutputWrite)) {
    writeError = errno;
    if (size < 2) return -1;
    const ssize_t written = write(buffer, size / 2);
    return written < 0 ? -1 : written;
  }
  return write(buffer, size);
}

}  // namespace platform

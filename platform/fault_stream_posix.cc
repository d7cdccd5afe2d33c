// The stream of a descriptor whose reads, seeks, writes and closes meet the
// faults a test planned (through fopencookie): fault-only code, which a run
// without planned faults never reaches.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/fault.h"
#include "platform/fault_stream.h"

namespace platform {
namespace {

struct FaultyStreamState {
  int fd;
  int writeError = 0;  // once a write failed: what every later one meets
};

ssize_t FaultyRead(void* cookie, char* buffer, size_t size) {
  if (InjectedFault(Fault::kInputRead)) return -1;
  return read(static_cast<FaultyStreamState*>(cookie)->fd, buffer, size);
}

ssize_t FaultyWrite(void* cookie, const char* buffer, size_t size) {
  auto* stream = static_cast<FaultyStreamState*>(cookie);
  return WriteAsADiskFills(stream->writeError, buffer, size, [stream](const char* data, size_t n) {
    return write(stream->fd, data, n);
  });
}

int FaultySeek(void* cookie, off64_t* offset, int whence) {
  if (InjectedFault(Fault::kSeek)) return -1;
  const off64_t at = lseek64(static_cast<FaultyStreamState*>(cookie)->fd, *offset, whence);
  if (at == -1) return -1;
  *offset = at;
  return 0;
}

int FaultyInputClose(void* cookie) {
  auto* stream = static_cast<FaultyStreamState*>(cookie);
  const int closed = close(stream->fd);
  delete stream;
  return closed;
}

int FaultyOutputClose(void* cookie) {
  auto* stream = static_cast<FaultyStreamState*>(cookie);
  const int closed = close(stream->fd);
  delete stream;
  if (InjectedFault(Fault::kClose)) return -1;
  return closed;
}

}  // namespace

std::FILE* FaultyStream(int fd, const char* mode, bool input) {
  cookie_io_functions_t calls{};
  calls.read = input ? FaultyRead : nullptr;
  calls.write = input ? nullptr : FaultyWrite;
  calls.seek = FaultySeek;
  calls.close = input ? FaultyInputClose : FaultyOutputClose;
  auto* stream = new FaultyStreamState{fd, 0};
  std::FILE* file = fopencookie(stream, mode, calls);
  if (file == nullptr) delete stream;
  return file;
}

}  // namespace platform

// Streams whose reads, seeks, writes and closes meet the faults a test
// planned, wrapped (through fopencookie) around the streams of the files
// below them, the disk's or the folder kept in memory: one set of rules for
// both.
#include <sys/types.h>

#include <cerrno>
#include <cstdio>

#include "platform/fault.h"
#include "platform/file_system.h"
#include "sim/testing/fault_plan.h"
#include "sim/testing/files_in_use.h"

namespace sim {
namespace {

using platform::Fault;
using platform::InjectedFault;

struct Wrapped {
  std::FILE* inner;
  int writeError = 0;  // once a write failed: what every later one meets
};

ssize_t FaultyRead(void* cookie, char* buffer, size_t size) {
  if (InjectedFault(Fault::kInputRead)) return -1;
  std::FILE* inner = static_cast<Wrapped*>(cookie)->inner;
  const size_t got = std::fread(buffer, 1, size, inner);
  if (got == 0 && std::ferror(inner) != 0) return -1;
  return static_cast<ssize_t>(got);
}

// Writes the bytes through to what lies below at once, as a descriptor's
// write would: what the file holds at each moment is what it held before.
ssize_t WriteBelow(std::FILE* inner, const char* data, size_t size) {
  const size_t written = std::fwrite(data, 1, size, inner);
  if (std::fflush(inner) != 0 || written < size) return written > 0 ? written : -1;
  return static_cast<ssize_t>(written);
}

// A write that a planned fault meets is the one a filling disk makes: half
// of what it was given is written, and every write after it fails with the
// same error.
ssize_t FaultyWrite(void* cookie, const char* buffer, size_t size) {
  auto* stream = static_cast<Wrapped*>(cookie);
  if (stream->writeError != 0) {
    errno = stream->writeError;
    return -1;
  }
  if (InjectedFault(Fault::kOutputWrite)) {
    stream->writeError = errno;
    if (size < 2) return -1;
    const ssize_t written = WriteBelow(stream->inner, buffer, size / 2);
    errno = stream->writeError;
    return written < 0 ? -1 : written;
  }
  return WriteBelow(stream->inner, buffer, size);
}

int FaultySeek(void* cookie, off64_t* offset, int whence) {
  if (InjectedFault(Fault::kSeek)) return -1;
  std::FILE* inner = static_cast<Wrapped*>(cookie)->inner;
  if (fseeko(inner, *offset, whence) != 0) return -1;
  *offset = ftello(inner);
  return 0;
}

int FaultyInputClose(void* cookie) {
  auto* stream = static_cast<Wrapped*>(cookie);
  const int closed = std::fclose(stream->inner);
  delete stream;
  return closed;
}

int FaultyOutputClose(void* cookie) {
  auto* stream = static_cast<Wrapped*>(cookie);
  const int closed = std::fclose(stream->inner);
  delete stream;
  if (InjectedFault(Fault::kClose)) return -1;
  return closed;
}

// `inner` as a stream whose calls meet the plan; null, `inner` closed, when
// none could be made.
std::FILE* Faulty(std::FILE* inner, const char* mode, bool input) {
  cookie_io_functions_t calls{};
  calls.read = input ? FaultyRead : nullptr;
  calls.write = input ? nullptr : FaultyWrite;
  calls.seek = FaultySeek;
  calls.close = input ? FaultyInputClose : FaultyOutputClose;
  auto* stream = new Wrapped{inner, 0};
  std::FILE* file = fopencookie(stream, mode, calls);
  if (file == nullptr) {
    const int error = errno;
    delete stream;
    std::fclose(inner);
    errno = error;
  }
  return file;
}

class FaultingFiles final : public platform::FileSystem {
 public:
  std::FILE* OpenRegularFile(const char* path, platform::FileId& id) override {
    std::FILE* file = Below().OpenRegularFile(path, id);
    if (file == nullptr || !StreamFaultsPlanned(true)) return file;
    return Faulty(file, "r", true);
  }
  platform::CreateResult CreateFile(const char* path, std::FILE*& file,
                                    platform::FileMode mode) override {
    const platform::CreateResult made = Below().CreateFile(path, file, mode);
    if (made != platform::CreateResult::kCreated || !StreamFaultsPlanned(false)) return made;
    file = Faulty(file, mode == platform::FileMode::kBinary ? "wb" : "w", false);
    if (file != nullptr) return made;
    const int error = errno;
    Below().Remove(path);
    errno = error;
    return platform::CreateResult::kFailed;
  }
  bool Remove(const char* path) override { return Below().Remove(path); }
  bool Rename(const std::string& from, const std::string& to) override {
    return Below().Rename(from, to);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return Below().SameFile(a, b);
  }
  bool IdentityOf(const std::string& path, platform::FileId& id) override {
    return Below().IdentityOf(path, id);
  }

 private:
  static platform::FileSystem& Below() { return FilesBelowFaults(); }
};

}  // namespace

platform::FileSystem* TheFaultingFiles() {
  static FaultingFiles files;  // no state of its own: nothing to destroy
  return &files;
}

}  // namespace sim

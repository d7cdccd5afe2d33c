#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/file.h"
#include "platform/file_native.h"
#include "platform/interrupt.h"
#include "platform/standard_output.h"
#include "platform/thread.h"

namespace platform {
namespace {

// `path` made absolute and free of links, also when the file it names does
// not exist yet (its folder must): a dangling link is followed to the name
// it would make. Empty when that cannot be resolved.
std::string Canonical(const std::string& path, int linksLeft = 8) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat info {};
  if (linksLeft > 0 && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    const ssize_t length = readlink(path.c_str(), resolved, sizeof resolved - 1);
    if (length <= 0) return "";
    const std::string target(resolved, static_cast<std::size_t>(length));
    return Canonical(target[0] == '/' ? target : folder + "/" + target, linksLeft - 1);
  }
  if (name.empty() || name == "." || name == ".." ||
      realpath(folder.c_str(), resolved) == nullptr) {
    return "";
  }
  return std::string(resolved) + "/" + name;
}

constexpr unsigned kIdentityMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_BTIME;

FileId IdOf(const struct statx& info) {
  const std::uint64_t born =
      (info.stx_mask & STATX_BTIME) != 0
          ? static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec
          : 0;
  return FileId{static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                info.stx_ino, born};
}

// Closes `fd` after a call failed, keeping the failed call's errno.
void CloseKeepingErrno(int fd) {
  const int error = errno;
  close(fd);
  errno = error;
}

// A descriptor behind a stream of the program's own calls, which make only
// the system calls the stream's reads and writes need: fdopen would ask the
// descriptor's flags, and the stream's first read or write its size.
struct Descriptor {
  int fd;
  off_t size;  // a regular input's size when opened; -1 for an output
  off_t at;
  bool ended;  // the last read reached the end: the next one is not made
  // An input's stream buffer: as large as the blocks its readers ask for,
  // so that each of their reads is one of the system's, or as the file and
  // its end where that is less. A block's worth for every small input
  // would be given back to the system at each close, and asked again at
  // the next open.
  std::unique_ptr<char[]> buffer;
  std::size_t bufferBytes;
};
constexpr std::size_t kInputBlockBytes = std::size_t{64} * 1024;
constexpr std::size_t kLeastBufferBytes = 4096;

ssize_t ReadDescriptor(void* cookie, char* buffer, size_t size) {
  auto* file = static_cast<Descriptor*>(cookie);
  if (file->ended) return 0;
  ssize_t got;
  do {
    got = read(file->fd, buffer, size);
  } while (got == -1 && errno == EINTR);
  if (got < 0) return -1;
  file->at += got;
  // A regular file's read comes short only at its end: one that reached
  // the size it was opened with needs no second read to learn it.
  file->ended = got == 0 || (static_cast<size_t>(got) < size && file->at >= file->size);
  return got;
}

ssize_t WriteDescriptor(void* cookie, const char* buffer, size_t size) {
  auto* file = static_cast<Descriptor*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(file->fd, buffer + done, size - done);
    if (wrote == -1 && errno == EINTR) continue;
    if (wrote <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(wrote);
  }
  return static_cast<ssize_t>(done);
}

int SeekDescriptor(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<Descriptor*>(cookie);
  const off_t at = lseek(file->fd, static_cast<off_t>(*offset), whence);
  if (at == -1) return -1;
  *offset = at;
  file->at = at;
  file->ended = false;
  return 0;
}

int CloseDescriptor(void* cookie) {
  auto* file = static_cast<Descriptor*>(cookie);
  const int closed = close(file->fd);
  delete file;
  return closed;
}

// `fd` as a stream; null (and `fd` closed by the caller) when none. `size`
// is a regular input's size, -1 for an output.
std::FILE* StreamOf(int fd, const char* mode, off_t size = -1) {
  auto* file = new (std::nothrow) Descriptor{fd, size, 0, false, nullptr, 0};
  if (file != nullptr && size >= 0) {
    const auto whole = static_cast<std::size_t>(size) + 1;
    file->bufferBytes = std::min(kInputBlockBytes, std::max(kLeastBufferBytes, whole));
    file->buffer.reset(new (std::nothrow) char[file->bufferBytes]);
    if (file->buffer == nullptr) {
      delete file;
      file = nullptr;
    }
  }
  if (file == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  const cookie_io_functions_t calls{ReadDescriptor, WriteDescriptor, SeekDescriptor,
                                    CloseDescriptor};
  std::FILE* stream = fopencookie(file, mode, calls);
  if (stream == nullptr) {
    delete file;
  } else if (file->buffer != nullptr) {
    std::setvbuf(stream, file->buffer.get(), _IOFBF, file->bufferBytes);
  }
  return stream;
}

// STDOUT_FILENO or STDERR_FILENO when `path` is the file the program's
// standard output or error is (/dev/stdout, /proc/self/fd/2, the file a
// shell sent it to); -1 otherwise.
int HeldStandardStream(const std::string& path) {
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return -1;
  for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat held {};
    if (fstat(standard, &held) == 0 && held.st_dev == target.st_dev &&
        held.st_ino == target.st_ino) {
      return standard;
    }
  }
  return -1;
}

}  // namespace

std::FILE* OpenRegularFileOnDisk(const char* path, FileId& id) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; the
  // type is checked on the open descriptor, so it is the file that is read.
  // A regular file's reads ignore the flag, so it stays: two calls a print
  // fewer.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1) return nullptr;
  // One call tells its type, its size and what it is.
  struct statx info {};
  if (statx(fd, "", AT_EMPTY_PATH, kIdentityMask, &info) != 0) {
    CloseKeepingErrno(fd);
    return nullptr;
  }
  if (!S_ISREG(info.stx_mode)) {
    close(fd);
    errno = S_ISDIR(info.stx_mode) ? EISDIR : ENODEV;
    return nullptr;
  }
  std::FILE* file = StreamOf(fd, "r", static_cast<off_t>(info.stx_size));
  if (file == nullptr) {
    CloseKeepingErrno(fd);
    return nullptr;
  }
  id = IdOf(info);
  return file;
}

CreateResult CreateFileOnDisk(const char* path, std::FILE*& file, FileMode mode) {
  file = nullptr;
  // O_EXCL also refuses a link of that name, dangling or not.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd == -1) return errno == EEXIST ? CreateResult::kNameTaken : CreateResult::kFailed;
  file = StreamOf(fd, mode == FileMode::kBinary ? "wb" : "w");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    unlink(path);
    errno = error;
    return CreateResult::kFailed;
  }
  return CreateResult::kCreated;
}

int FindWholeFileTarget(const std::string& path, bool& inPlace, std::string& replace) {
  inPlace = false;
  replace = path;
  // Written where the transcript goes, a picture joins it there: replacing
  // the file would leave the transcript in one nobody can reach.
  if (HeldStandardStream(path) != -1) {
    inPlace = true;
    return 0;
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISREG(info.st_mode)) return 0;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (S_ISLNK(info.st_mode)) {
    struct stat led {};
    if (stat(path.c_str(), &led) != 0) {
      // A dangling link: the file it names is made in place, through it.
      inPlace = errno == ENOENT;
      return inPlace ? 0 : errno;
    }
    if (S_ISDIR(led.st_mode)) return EISDIR;
    if (S_ISREG(led.st_mode)) {
      // The file the link leads to is replaced; the link stays a link.
      replace = Canonical(path);
      return replace.empty() ? ENOENT : 0;
    }
  }
  inPlace = true;  // a device, a FIFO, a socket, or a link to one
  return 0;
}

namespace {

constexpr char kWaitingForReader[] = "읽는 쪽을 기다립니다 (Ctrl-C 로 그만둡니다)";
constexpr int kReaderPollMs = 50;

// Opens `path` for writing without waiting: a FIFO with no reader is waited
// for here, where a request to stop can end the wait, not in open().
int OpenForWriting(const std::string& path) {
  bool said = false;
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd != -1) {
      if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) return fd;
      CloseKeepingErrno(fd);
      return -1;
    }
    if (errno != ENXIO) return -1;
    // Asked to stop, the program ends now: the wait says nothing then, as
    // an interrupt's end may take no lock of the program's.
    if (InterruptRequested()) {
      errno = EINTR;
      return -1;
    }
    if (!said) ReportNotice(path, kWaitingForReader);
    said = true;
    SleepThread(kReaderPollMs);
  }
}

}  // namespace

std::FILE* OpenInPlace(const std::string& path) {
  // The program's own standard output or error: the descriptor it holds is
  // used, as reopening it may be refused (a pipe of another user's) or
  // reach another reader.
  const int standard = HeldStandardStream(path);
  if (standard != -1) {
    const int copy = fcntl(standard, F_DUPFD_CLOEXEC, 3);
    std::FILE* file = copy == -1 ? nullptr : fdopen(copy, "wb");
    if (file == nullptr && copy != -1) close(copy);
    return file;
  }
  // Neither O_TRUNC nor O_EXCL: a device or FIFO is written as it is. The
  // only file O_CREAT can make here is the one a dangling link names.
  const int fd = OpenForWriting(path);
  if (fd == -1) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
    CloseKeepingErrno(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    CloseKeepingErrno(fd);
  }
  return file;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

bool IdentityOnDisk(const std::string& path, FileId& id) {
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), 0, kIdentityMask, &info) != 0) return false;
  id = IdOf(info);
  return true;
}

int MayReplace(const std::string& target) {
  // As a shell's redirection: an existing file the user may not write is
  // not written, even though its folder would let it be replaced.
  if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) return errno;
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

void TakeModeOf(const std::string& target, const std::string& temporary) {
  struct stat info {};
  if (stat(target.c_str(), &info) != 0) return;
  // The owner first: a change of owner may clear the set-id bits.
  if (getuid() == 0) (void)!chown(temporary.c_str(), info.st_uid, info.st_gid);
  (void)!chmod(temporary.c_str(), info.st_mode & 07777);
}

bool IsOwnStandardStream(const std::string& path) {
  const int standard = HeldStandardStream(path);
  struct stat info {};
  if (standard == -1 || fstat(standard, &info) != 0) return false;
  // A sink such as /dev/null keeps nothing to mix; a terminal shows it.
  return !S_ISCHR(info.st_mode) || isatty(standard) != 0;
}

bool SameFileOnDisk(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  const std::string canonicalA = Canonical(a);
  return !canonicalA.empty() ? canonicalA == Canonical(b) : a == b;
}

bool RenameOnDisk(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace platform

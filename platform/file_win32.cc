#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/fault.h"
#include "platform/file.h"

namespace platform {
namespace {

// `path` as the system resolves it: absolute, in one case.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return path;
  std::string result(full, length);
  CharLowerBuffA(&result[0], static_cast<DWORD>(result.size()));
  return result;
}

}  // namespace

std::FILE* OpenRegularFile(const char* path) {
  if (InjectedFault(Fault::kInputOpen)) return nullptr;
  // Text mode, as the printer reads: a CRLF reads as one newline.
  const int fd = _open(path, _O_RDONLY | _O_TEXT | _O_NOINHERIT);
  if (fd == -1) return nullptr;
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    const bool folder = (info.st_mode & _S_IFMT) == _S_IFDIR;
    _close(fd);
    errno = folder ? EISDIR : ENODEV;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "r");
  if (file == nullptr) {
    const int error = errno;
    _close(fd);
    errno = error;
  }
  return file;
}

CreateResult CreateNewFile(const char* path, std::FILE*& file, FileMode mode) {
  file = nullptr;
  if (InjectedFault(Fault::kOutputCreate)) return CreateResult::kFailed;
  // _O_EXCL is the system's exclusive create: fopen's "x" is ignored by the
  // C runtime that mingw links, and would replace the file.
  const int type = mode == FileMode::kBinary ? _O_BINARY : _O_TEXT;
  const int fd =
      _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | type | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd == -1) return errno == EEXIST ? CreateResult::kNameTaken : CreateResult::kFailed;
  file = _fdopen(fd, mode == FileMode::kBinary ? "wb" : "w");
  if (file == nullptr) {
    const int error = errno;
    _close(fd);
    _unlink(path);
    errno = error;
    return CreateResult::kFailed;
  }
  return CreateResult::kCreated;
}

int FindWholeFileTarget(const std::string& path, bool& inPlace, std::string& replace) {
  inPlace = false;
  replace = path;
  // A device (NUL, CON, a COM port) or a pipe answers to its name but is no
  // file on a disk: it is written as it is.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    inPlace = GetFileType(handle) != FILE_TYPE_DISK;
    CloseHandle(handle);
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (!inPlace && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  return 0;
}

std::FILE* OpenInPlace(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

unsigned long ProcessNumber() { return GetCurrentProcessId(); }

bool SameFile(const std::string& a, const std::string& b) { return FullPath(a) == FullPath(b); }

bool StreamFaultsSupported() { return false; }

bool RenameOver(const std::string& from, const std::string& to) {
  if (InjectedFault(Fault::kRename)) return false;
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

}  // namespace platform

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/file.h"

namespace platform {

std::FILE* OpenRegularFile(const char* path) {
  // Text mode, as the printer reads: a CRLF reads as one newline.
  const int fd = _open(path, _O_RDONLY | _O_TEXT | _O_NOINHERIT);
  if (fd == -1) return nullptr;
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "r");
  if (file == nullptr) _close(fd);
  return file;
}

CreateResult CreateNewFile(const char* path, std::FILE*& file) {
  file = nullptr;
  // _O_EXCL is the system's exclusive create: fopen's "x" is ignored by the
  // C runtime that mingw links, and would replace the file.
  const int fd =
      _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd == -1) return errno == EEXIST ? CreateResult::kNameTaken : CreateResult::kFailed;
  file = _fdopen(fd, "w");
  if (file == nullptr) {
    const int error = errno;
    _close(fd);
    _unlink(path);
    errno = error;
    return CreateResult::kFailed;
  }
  return CreateResult::kCreated;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace platform

/*
 * Opens, creates, inspects and renames files on disk through the C runtime and Win32, with
 * failures told by errno, an errno value or false. Files are opened as a descriptor first, so that
 * the kind of file, exclusive creation and inheritance are settled before _fdopen makes a stream
 * of it. From then on the stream owns the descriptor; until then each failure path must close it.
 * FindWholeFileTarget tells devices and pipes from disk files, and OpenInPlace opens an existing
 * target with the same access and sharing.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/file_native.h"

namespace platform {
namespace {

// `path` as the system resolves it: absolute, in one case.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  // On success the length leaves out the terminator; when the buffer is too small it is the size
  // needed, hence the >= test. Either failure gives `path` back as it came, its case unchanged.
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return path;
  std::string result(full, length);
  CharLowerBuffA(&result[0], static_cast<DWORD>(result.size()));
  return result;
}

}  // namespace

std::FILE* OpenRegularFileOnDisk(const char* path) {
  // Text mode, as the printer reads: a CRLF reads as one newline.
  const int fd = _open(path, _O_RDONLY | _O_TEXT | _O_NOINHERIT);
  if (fd == -1) return nullptr;
  struct _stat64 info {};
  // When _fstat64 fails, `info` holds no folder type, so the error becomes ENODEV. errno is set
  // after _close, which may change it.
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
    return nullptr;
  }
  return file;
}

CreateResult CreateFileOnDisk(const char* path, std::FILE*& file, FileMode mode) {
  file = nullptr;
  // _O_EXCL is the system's exclusive create: fopen's "x" is ignored by the
  // C runtime that mingw links, and would replace the file.
  const int type = mode == FileMode::kBinary ? _O_BINARY : _O_TEXT;
  // Without _S_IWRITE the new file would be left read-only once closed.
  const int fd =
      _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | type | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd == -1) return errno == EEXIST ? CreateResult::kNameTaken : CreateResult::kFailed;
  file = _fdopen(fd, mode == FileMode::kBinary ? "wb" : "w");
  if (file == nullptr) {
    const int error = errno;
    _close(fd);
    // Takes back the empty file just created; otherwise its name would count as taken on the next
    // try. It must be closed first, as Windows does not delete a file that this descriptor holds
    // open.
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
  // A failed open is no error here: a file still to be made leaves `inPlace` false and the result
  // 0. A folder fails to open too, so its attributes are asked below.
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
  // From here the descriptor owns the handle, and _close closes both. CloseHandle is right only
  // when this call fails.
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

bool SameFileOnDisk(const std::string& a, const std::string& b) {
  return FullPath(a) == FullPath(b);
}

std::string AbsoluteName(const std::string& path) { return FullPath(path); }

int MayReplace(const std::string& target) {
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return EACCES;
  }
  return 0;
}

// A file's permissions on Windows are its folder's to give: nothing to take.
void TakeModeOf(const std::string&, const std::string&) {}

bool IsOwnStandardStream(const std::string& path) {
  // Access 0 asks for the file's information alone, so a file that may be neither read nor written
  // can still be compared.
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION target{};
  const bool known =
      GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &target) != 0;
  CloseHandle(handle);
  if (!known) return false;
  for (const DWORD standard : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    BY_HANDLE_FILE_INFORMATION held{};
    HANDLE stream = GetStdHandle(standard);
    // GetStdHandle gives null when the program has no such stream. Two disk handles are the same
    // file when volume and both halves of the index agree, whatever names they were opened by.
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE &&
        GetFileType(stream) == FILE_TYPE_DISK && GetFileInformationByHandle(stream, &held) != 0 &&
        held.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
        held.nFileIndexHigh == target.nFileIndexHigh &&
        held.nFileIndexLow == target.nFileIndexLow) {
      return true;
    }
  }
  return false;
}

bool ReadFileStampOnDisk(std::FILE* file, FileStamp& stamp) {
  const int fd = _fileno(file);
  const intptr_t os = fd == -1 ? -1 : _get_osfhandle(fd);
  BY_HANDLE_FILE_INFORMATION info{};
  if (os == -1 || GetFileInformationByHandle(reinterpret_cast<HANDLE>(os), &info) == 0) {
    return false;
  }
  // Joins two 32-bit halves: high 1 and low 5 give 4294967301. The cast comes before the shift,
  // since shifting a 32-bit value by 32 is undefined.
  auto both = [](DWORD high, DWORD low) {
    return static_cast<long long>((static_cast<unsigned long long>(high) << 32) | low);
  };
  stamp.size = both(info.nFileSizeHigh, info.nFileSizeLow);
  stamp.written = both(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  // This structure has no separate time of change, so the last write stands for both.
  stamp.changed = stamp.written;
  stamp.identity = both(info.nFileIndexHigh, info.nFileIndexLow);
  return true;
}

bool RenameOnDisk(const std::string& from, const std::string& to) {
  // Without the flag an existing `to` would make the move fail. No copying is allowed, so a move
  // to another volume fails as well.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

}  // namespace platform

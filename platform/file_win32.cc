#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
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

// What the file on a disk that `handle` holds is, whatever the spelling of
// the path to it (a \\?\ or \\.\ prefix, a link to a folder, a short name or
// another case all reach the same): its volume, its index there and its
// making's time. False for a device or pipe, or a file system that numbers
// no file (index 0).
bool IdentityOfHandle(HANDLE handle, FileId& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0 ||
      (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0)) {
    return false;
  }
  identity = FileId{info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                    (std::uint64_t{info.ftCreationTime.dwHighDateTime} << 32) |
                        info.ftCreationTime.dwLowDateTime};
  return true;
}

// The identity of the file or folder `path` names; false when it names
// none that can be opened.
bool IdentityOf(const std::string& path, FileId& identity) {
  // No access asked and every sharing allowed: a file open elsewhere, even
  // for writing, still tells what it is. The backup flag opens a folder.
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOfHandle(handle, identity);
  CloseHandle(handle);
  return known;
}

// The folder part of `path` ("." for a bare name) and the name in it.
void SplitFolder(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t separator = path.find_last_of("/\\:");
  if (separator == std::string::npos) {
    folder = ".";
    name = path;
    return;
  }
  folder = path.substr(0, separator + 1);
  name = path.substr(separator + 1);
}

// What `full`, a full path, names on a file system that numbers no file:
// its spelling, as the system gives it in full, stands for the file.
FileId IdentityOfName(const std::string& full) {
  std::uint64_t digest = 14695981039346656037ULL;  // FNV-1a
  for (const char c : full) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return FileId{0, digest};
}

}  // namespace

std::FILE* OpenRegularFileOnDisk(const char* path, FileId& id) {
  // Text mode: a CRLF reads as one newline.
  const int fd = _open(path, _O_RDONLY | _O_TEXT | _O_NOINHERIT);
  if (fd == -1) return nullptr;
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    const bool folder = (info.st_mode & _S_IFMT) == _S_IFDIR;
    _close(fd);
    errno = folder ? EISDIR : ENODEV;
    return nullptr;
  }
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (!IdentityOfHandle(handle, id)) id = IdentityOfName(FullPath(path));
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
  FileId first;
  FileId second;
  const bool firstKnown = IdentityOf(a, first);
  const bool secondKnown = IdentityOf(b, second);
  if (firstKnown && secondKnown) return first == second;
  if (firstKnown != secondKnown) return false;
  // Neither exists yet: one file to be made when both name one folder and
  // the same name in it, as the system spells them in full (one case,
  // trailing dots dropped).
  const std::string fullA = FullPath(a);
  const std::string fullB = FullPath(b);
  std::string folderA;
  std::string nameA;
  std::string folderB;
  std::string nameB;
  SplitFolder(fullA, folderA, nameA);
  SplitFolder(fullB, folderB, nameB);
  if (nameA != nameB) return false;
  if (IdentityOf(folderA, first) && IdentityOf(folderB, second)) return first == second;
  return fullA == fullB;
}

bool IdentityOnDisk(const std::string& path, FileId& id) {
  if (IdentityOf(path, id)) return true;
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  id = IdentityOfName(FullPath(path));
  return true;
}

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
  FileId target;
  if (!IdentityOf(path, target)) return false;
  for (const DWORD standard : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE stream = GetStdHandle(standard);
    FileId held;
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE && IdentityOfHandle(stream, held) &&
        held == target) {
      return true;
    }
  }
  return false;
}

bool RenameOnDisk(const std::string& from, const std::string& to) {
  // Without the flag an existing `to` would make the move fail. No copying is allowed, so a move
  // to another volume fails as well.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

}  // namespace platform

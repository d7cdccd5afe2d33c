// The folder kept in memory: a file system in place of the disk's for the
// files of one folder, every other path the disk's. Linked by the checks
// only.
#include "sim/testing/memory_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

#include "platform/file_system.h"
#include "platform/mutex.h"
#include "sim/testing/fault_plan.h"
#include "sim/testing/files_in_use.h"

namespace sim {
namespace {

using platform::CreateResult;
using platform::FileMode;
using platform::SystemMutex;
using platform::SystemMutexLock;

// The volume the folder in memory stands for, which no disk's device is.
constexpr std::uint64_t kMemoryVolume = ~std::uint64_t{0};
// Counts on across folders and is never reset, so a stream still open on a dropped file shares its
// number with no new one.
std::atomic<std::uint64_t> filesMade{0};

struct MemoryFile {
  std::string bytes;
  int openError = 0;  // every open fails with it, as a file its reader may not read
  // Its number in the folder, as an inode's: a file keeps it when renamed,
  // and no other file has it.
  std::uint64_t number = filesMade.fetch_add(1, std::memory_order_relaxed) + 1;
};

// A stream on a file in memory. It holds the file, so that a file removed
// while open is still read and written, as an unlinked file is.
struct MemoryStream {
  std::shared_ptr<MemoryFile> file;
  std::size_t at = 0;
  std::FILE* stream = nullptr;
};

// Under a lock that the simulation never schedules: with system threads,
// print threads read and write their files side by side.
struct Disk {
  SystemMutex lock;
  std::string folder GUARDED_BY(lock);
  std::map<std::string, std::shared_ptr<MemoryFile>> files GUARDED_BY(lock);
  // Not owned: each stream belongs to its FILE and leaves the list in Forget when that is closed.
  std::vector<MemoryStream*> streams GUARDED_BY(lock);
};

// Atomic, so that asking whether a folder is kept takes no lock; KeepFolderInMemoryForTesting
// relies on that.
std::atomic<bool> kept{false};

// Never destroyed: a stream may be closed while the process ends.
Disk& TheDisk() {
  static auto* disk = new Disk;
  return *disk;
}

#if !defined(_WIN32)

ssize_t ReadMemory(void* cookie, char* buffer, size_t size) {
  auto* stream = static_cast<MemoryStream*>(cookie);
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  const std::string& bytes = stream->file->bytes;
  // Zero is end of file to stdio. The test also keeps string::copy from throwing, as it does for a
  // position past the end.
  if (stream->at >= bytes.size()) return 0;
  const std::size_t count = bytes.copy(buffer, size, stream->at);
  stream->at += count;
  return static_cast<ssize_t>(count);
}

void WriteAt(MemoryStream& stream, const char* buffer, std::size_t size) {
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  std::string& bytes = stream.file->bytes;
  if (bytes.size() < stream.at) bytes.resize(stream.at);  // a seek past the end: zeros
  // Overwrites what is there and grows the file for the rest: with bytes "abcdef" and position 4,
  // writing "XYZ" gives "abcdXYZ" and position 7.
  bytes.replace(stream.at, size, buffer, size);
  stream.at += size;
}

ssize_t WriteMemory(void* cookie, const char* buffer, size_t size) {
  WriteAt(*static_cast<MemoryStream*>(cookie), buffer, size);
  return static_cast<ssize_t>(size);
}

// Moves the position and hands it back through `offset`, as fopencookie asks. In a file of 10
// bytes, -3 from SEEK_END gives 7; -11 would give -1, so it fails with EINVAL and the position
// stays.
int SeekMemory(void* cookie, off64_t* offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(cookie);
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  const off64_t from = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off64_t>(stream->at)
                                            : static_cast<off64_t>(stream->file->bytes.size());
  if (from + *offset < 0) {
    errno = EINVAL;
    return -1;
  }
  stream->at = static_cast<std::size_t>(from + *offset);
  *offset = static_cast<off64_t>(stream->at);
  return 0;
}

// Takes the stream off the list before deleting it, so that the list never holds a dangling
// pointer. The delete comes after the lock is let go and may free the file, when it was removed
// and this stream held it last.
void Forget(MemoryStream* stream) {
  Disk& disk = TheDisk();
  {
    SystemMutexLock guard(&disk.lock);
    auto& streams = disk.streams;
    streams.erase(std::remove(streams.begin(), streams.end(), stream), streams.end());
  }
  delete stream;
}

int CloseMemory(void* cookie) {
  Forget(static_cast<MemoryStream*>(cookie));
  return 0;
}

// A stream on `file`, for reading (`input`) or writing from its start.
std::FILE* StreamOn(const std::shared_ptr<MemoryFile>& file, bool input) {
  cookie_io_functions_t calls{};
  calls.read = input ? ReadMemory : nullptr;
  calls.write = input ? nullptr : WriteMemory;
  calls.seek = SeekMemory;
  calls.close = CloseMemory;
  auto* stream = new MemoryStream{file};
  // stdio buffers what is written: the bytes reach WriteMemory, and so the file, at a flush, a
  // full buffer or the close.
  std::FILE* opened = fopencookie(stream, input ? "r" : "w", calls);
  if (opened == nullptr) {
    delete stream;
    return nullptr;
  }
  stream->stream = opened;
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  disk.streams.push_back(stream);
  return opened;
}

#else

std::FILE* StreamOn(const std::shared_ptr<MemoryFile>&, bool) {
  errno = ENOSYS;
  return nullptr;
}

#endif

// Gives a shared reference, so the file outlives a removal by another thread. Takes the lock
// itself: callers ask before they lock, then lock again to read what can change.
std::shared_ptr<MemoryFile> Find(const std::string& name) {
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  const auto found = disk.files.find(name);
  return found == disk.files.end() ? nullptr : found->second;
}

// Whether `path` names a file of the kept folder, by its text alone; `name` counts only when true.
// With "/work" kept, "/work/a", "./a" and "a" all give "a"; "/workshop/a" fails the test for a
// slash after the folder, and "/work/sub/a" has a slash left over, so both are the system's.
bool InMemory(const std::string& path, std::string& name) {
  if (!kept.load(std::memory_order_relaxed)) return false;
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  const std::size_t folder = disk.folder.size();
  std::size_t from = 0;
  if (path.size() > folder && path.compare(0, folder, disk.folder) == 0 && path[folder] == '/') {
    from = folder + 1;
  } else if (path.compare(0, 2, "./") == 0) {
    from = 2;
  }
  // A path to another folder, or to one inside it, is the system's.
  if (path.find('/', from) != std::string::npos) return false;
  name = path.substr(from);
  // What is left of "./" or "/work/", and the dot names, stand for folders, not files.
  return !name.empty() && name != "." && name != "..";
}

bool InMemory(const char* path, std::string& name) {
  // Asked first, so that a run with no folder kept makes no string of it.
  return kept.load(std::memory_order_relaxed) && InMemory(std::string(path), name);
}

bool RemoveInMemory(const std::string& name);

std::FILE* OpenInMemory(const std::string& name, platform::FileId& id) {
  const std::shared_ptr<MemoryFile> file = Find(name);
  if (file == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  id = platform::FileId{kMemoryVolume, file->number};
  int refused = 0;
  {
    Disk& disk = TheDisk();
    SystemMutexLock guard(&disk.lock);
    // Copied out under the lock, as RefuseOpeningForTesting may set it; errno is set once the lock
    // is released, so unlocking cannot change it.
    refused = file->openError;
  }
  if (refused != 0) {
    errno = refused;
    return nullptr;
  }
  return StreamOn(file, true);
}

CreateResult CreateInMemory(const std::string& name, std::FILE*& file) {
  file = nullptr;
  auto made = std::make_shared<MemoryFile>();
  {
    Disk& disk = TheDisk();
    SystemMutexLock guard(&disk.lock);
    // Asked and entered under one lock: of two threads creating the same name, one gets the file
    // and the other kNameTaken.
    if (disk.files.count(name) != 0) {
      errno = EEXIST;
      return CreateResult::kNameTaken;
    }
    disk.files.emplace(name, made);
  }
  file = StreamOn(made, false);
  if (file != nullptr) return CreateResult::kCreated;
  // Saved, as RemoveInMemory sets errno to ENOENT when the name is already gone.
  const int error = errno;
  RemoveInMemory(name);
  errno = error;
  return CreateResult::kFailed;
}

bool RemoveInMemory(const std::string& name) {
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  if (disk.files.erase(name) == 0) {
    errno = ENOENT;
    return false;
  }
  return true;
}

bool RenameInMemory(const std::string& from, const std::string& to) {
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  const auto found = disk.files.find(from);
  if (found == disk.files.end()) {
    errno = ENOENT;
    return false;
  }
  // Held across the erase, which could free it otherwise. Erasing first also lets a file be
  // renamed to its own name; another file under `to` is replaced, and a stream open on that one
  // keeps it.
  std::shared_ptr<MemoryFile> file = found->second;
  disk.files.erase(found);
  disk.files[to] = std::move(file);
  return true;
}

// The folder's files in memory, every other path the disk's.
class MemoryFiles final : public platform::FileSystem {
 public:
  std::FILE* OpenRegularFile(const char* path, platform::FileId& id) override {
    std::string name;
    return InMemory(path, name) ? OpenInMemory(name, id) : System().OpenRegularFile(path, id);
  }
  CreateResult CreateFile(const char* path, std::FILE*& file, FileMode mode) override {
    std::string name;
    // `mode` goes no further: where files are kept in memory, text and binary streams carry the
    // same bytes.
    return InMemory(path, name) ? CreateInMemory(name, file)
                                : System().CreateFile(path, file, mode);
  }
  bool Remove(const char* path) override {
    std::string name;
    return InMemory(path, name) ? RemoveInMemory(name) : System().Remove(path);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    std::string fromName;
    std::string toName;
    const bool fromMemory = InMemory(from, fromName);
    const bool toMemory = InMemory(to, toName);
    if (fromMemory && toMemory) return RenameInMemory(fromName, toName);
    if (fromMemory || toMemory) {
      errno = EXDEV;
      return false;
    }
    return System().Rename(from, to);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    std::string nameA;
    std::string nameB;
    const bool memoryA = InMemory(a, nameA);
    const bool memoryB = InMemory(b, nameB);
    // A name stands for one file here, so names are enough, and neither file need exist: "./a" and
    // "/work/a" are the same, a file in memory and one on disk never.
    if (memoryA || memoryB) return memoryA && memoryB && nameA == nameB;
    return System().SameFile(a, b);
  }
  bool IdentityOf(const std::string& path, platform::FileId& id) override {
    std::string name;
    if (!InMemory(path, name)) return System().IdentityOf(path, id);
    const std::shared_ptr<MemoryFile> file = Find(name);
    if (file == nullptr) return false;
    id = platform::FileId{kMemoryVolume, file->number};
    return true;
  }

 private:
  static platform::FileSystem& System() { return platform::SystemFiles(); }
};

}  // namespace

bool FolderKept() { return kept.load(std::memory_order_relaxed); }

platform::FileSystem& TheMemoryFiles() {
  static MemoryFiles files;  // no state of its own: nothing to destroy
  return files;
}

bool MemoryFilesSupported() { return StreamFaultsSupported(); }

bool KeepFolderInMemoryForTesting(const std::string& folder) {
  const bool keep = !folder.empty();
  // Turning it off passes these checks by, so it always succeeds. A relative folder is refused:
  // InMemory compares paths as text.
  if (keep && (!MemoryFilesSupported() || folder[0] != '/')) return false;
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  disk.folder = folder;
  while (disk.folder.size() > 1 && disk.folder.back() == '/') disk.folder.pop_back();
  // Dropped even when the same folder is kept again; open streams stay listed and hold their
  // files.
  disk.files.clear();
  kept.store(keep);
  // Comes after `kept` is stored, which FolderKept reads to choose. The lock is still held, so
  // nothing called from here may take it.
  InstallFilesInUse(StreamFaultsPlanned(true) || StreamFaultsPlanned(false));
  return true;
}

std::string FolderInMemoryForTesting() {
  if (!kept.load(std::memory_order_relaxed)) return "";
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  return disk.folder;
}

int MemoryStreamsOpenForTesting() {
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  return static_cast<int>(disk.streams.size());
}

// Goes round the installed file system, so neither a planned fault nor a refused open meets it.
bool ReadFileForTesting(const std::string& path, std::string& bytes, FileMode mode) {
  bytes.clear();
  std::string name;
  if (InMemory(path, name)) {
    const std::shared_ptr<MemoryFile> file = Find(name);
    if (file == nullptr) return false;
    Disk& disk = TheDisk();
    SystemMutexLock guard(&disk.lock);
    bytes = file->bytes;
    return true;
  }
  std::ifstream in(path, mode == FileMode::kBinary ? std::ios::binary : std::ios::in);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFileForTesting(const std::string& path, const std::string& bytes) {
  std::string name;
  if (InMemory(path, name)) {
    Disk& disk = TheDisk();
    SystemMutexLock guard(&disk.lock);
    // A new name gets a null pointer from operator[], filled below. A file already there keeps its
    // number and its refusal to open.
    std::shared_ptr<MemoryFile>& file = disk.files[name];
    if (file == nullptr) file = std::make_shared<MemoryFile>();
    // Rewritten in place, as a disk's file is: a stream open on it reads
    // the new bytes.
    file->bytes = bytes;
    return true;
  }
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  return !out.fail();
}

bool RefuseOpeningForTesting(const std::string& path, int error) {
  std::string name;
  if (!InMemory(path, name)) return false;
  const std::shared_ptr<MemoryFile> file = Find(name);
  if (file == nullptr) return false;
  Disk& disk = TheDisk();
  SystemMutexLock guard(&disk.lock);
  file->openError = error;
  return true;
}

bool RemoveFileForTesting(const std::string& path) {
  std::string name;
  if (InMemory(path, name)) return RemoveInMemory(name);
  return std::remove(path.c_str()) == 0;
}

std::vector<std::string> FileNamesForTesting(const std::string& folder) {
  std::vector<std::string> names;
  if (kept.load(std::memory_order_relaxed)) {
    Disk& disk = TheDisk();
    SystemMutexLock guard(&disk.lock);
    // Only memory is listed then: files the disk has in that folder stay out.
    if (folder == disk.folder || folder == disk.folder + "/") {
      for (const auto& file : disk.files) names.push_back(file.first);
      return names;
    }
  }
  std::error_code error;
  // The error_code forms report instead of throwing: a folder that cannot be opened gives no
  // names, and a failed step ends the loop with those found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace sim

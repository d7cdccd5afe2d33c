#include "platform/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/fault.h"
#include "platform/file_native.h"
#include "platform/file_system.h"
#include "platform/mutex.h"
#include "platform/simulation.h"
#include "platform/standard_output.h"

namespace platform {
namespace {

int ErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

// The folder part of `path`, with its separator, or "" for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// The longest name a folder takes, in bytes, on the file systems the
// program meets (ext4, tmpfs, NTFS in UTF-16 units).
constexpr std::size_t kNameBytes = 255;

// The start of `name` that leaves `room` bytes of a name free: whole when
// it fits, else cut after a plain ASCII byte, so that no character of a
// multi-byte encoding (UTF-8, code page 949) is split.
std::string NameFitting(const std::string& name, std::size_t room) {
  if (name.size() <= room) return name;
  std::size_t keep = room;
  while (keep > 0 && static_cast<unsigned char>(name[keep - 1]) >= 0x80) --keep;
  return name.substr(0, keep);
}

// Creates a temporary file beside `target` under a name no file had: it is
// created exclusively, so a file or a link of the user's under a name we
// try is never touched, only passed over. A long target's name is cut so
// that the temporary's still fits its folder.
int CreateTemporaryBeside(const std::string& target, std::FILE*& stream, std::string& name) {
  const std::string process = "." + std::to_string(ProcessNumber()) + "-";
  const std::string longestEnd = process + "999.part";
  const std::string stem = FolderOf(target) + "." +
                           NameFitting(NameOf(target), kNameBytes - 1 - longestEnd.size()) +
                           process;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = stem + std::to_string(attempt) + ".part";
    errno = 0;
    switch (CreateFileAnew(name.c_str(), stream, FileMode::kBinary)) {
      case CreateResult::kCreated:
        return 0;
      case CreateResult::kNameTaken:
        continue;
      case CreateResult::kFailed:
        name.clear();
        return ErrorOr(EIO);
    }
  }
  name.clear();
  return EEXIST;
}

// What a run's own files must respect: the inputs it has opened, each by
// what it is, so that none is replaced by a file of the run's own, however
// the path to it is spelt and whatever folder it was opened from; and the
// targets its own files will take, so that no new file of the program's is
// made there first. Kept under a lock that a simulation never schedules,
// as threads open inputs side by side.
struct RunFiles {
  SystemMutex lock;
  std::vector<FileId> inputs GUARDED_BY(lock);
  std::vector<std::string> reserved GUARDED_BY(lock);
};

// Never destroyed: a run's files may be written while the program ends.
RunFiles& TheRunFiles() {
  static auto* files = new RunFiles;
  return *files;
}

void NoteInputOpened(const FileId& id) {
  RunFiles& files = TheRunFiles();
  SystemMutexLock guard(&files.lock);
  if (std::find(files.inputs.begin(), files.inputs.end(), id) == files.inputs.end()) {
    files.inputs.push_back(id);
  }
}

bool IsInputOpened(const std::string& path) {
  FileId id;
  if (!Files().IdentityOf(path, id)) return false;
  RunFiles& files = TheRunFiles();
  SystemMutexLock guard(&files.lock);
  return std::find(files.inputs.begin(), files.inputs.end(), id) != files.inputs.end();
}

bool IsReserved(const char* path) {
  RunFiles& files = TheRunFiles();
  SystemMutexLock guard(&files.lock);
  for (const std::string& target : files.reserved) {
    if (SameFile(target, path)) return true;
  }
  return false;
}

// 0 when the regular file `target` (existing or not) may be replaced by a
// file of the run's own, else why not.
int MayReplaceWithOwn(const std::string& target) {
  return IsInputOpened(target) ? kTargetReadByRun : MayReplace(target);
}

// Removes `path`, a file of the run's own, meeting no planned fault.
void RemoveOwn(const std::string& path) { Files().Remove(path.c_str()); }

// The system's own files, each call the disk's.
class Disk final : public FileSystem {
 public:
  std::FILE* OpenRegularFile(const char* path, FileId& id) override {
    return OpenRegularFileOnDisk(path, id);
  }
  CreateResult CreateFile(const char* path, std::FILE*& file, FileMode mode) override {
    return CreateFileOnDisk(path, file, mode);
  }
  bool Remove(const char* path) override { return std::remove(path) == 0; }
  bool Rename(const std::string& from, const std::string& to) override {
    return RenameOnDisk(from, to);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return SameFileOnDisk(a, b);
  }
  bool IdentityOf(const std::string& path, FileId& id) override { return IdentityOnDisk(path, id); }
};

}  // namespace

int CheckWholeFileTarget(const std::string& path) {
  bool inPlace = false;
  std::string target;
  const int error = FindWholeFileTarget(path, inPlace, target);
  if (error != 0 || inPlace) return error;
  return MayReplaceWithOwn(target);
}

WholeFile::~WholeFile() { Abandon(); }

int WholeFile::Open(const std::string& path) {
  Abandon();
  error_ = 0;
  bool inPlace = false;
  error_ = FindWholeFileTarget(path, inPlace, target_);
  if (error_ != 0) return error_;
  if (inPlace) {
    errno = 0;
    stream_ = OpenInPlace(path);
    if (stream_ == nullptr) error_ = ErrorOr(EIO);
    return error_;
  }
  error_ = MayReplaceWithOwn(target_);
  if (error_ != 0) return error_;
  error_ = CreateTemporaryBeside(target_, stream_, temporary_);
  if (error_ == 0) TakeModeOf(target_, temporary_);
  return error_;
}

bool WholeFile::Write(const char* data, std::size_t size) {
  if (stream_ == nullptr || error_ != 0) return false;
  errno = 0;
  if (std::fwrite(data, 1, size, stream_) != size) error_ = ErrorOr(EIO);
  return error_ == 0;
}

int WholeFile::Commit() {
  if (stream_ == nullptr) return error_ != 0 ? error_ : EBADF;
  errno = 0;
  if (std::fflush(stream_) != 0 && error_ == 0) error_ = ErrorOr(EIO);
  errno = 0;
  if (std::fclose(stream_) != 0 && error_ == 0) error_ = ErrorOr(EIO);
  stream_ = nullptr;
  if (!temporary_.empty()) {
    // An input opened since the file was begun (a console's print of it)
    // is kept: the run's own file is the one given up.
    if (error_ == 0 && IsInputOpened(target_)) error_ = kTargetReadByRun;
    errno = 0;
    if (error_ == 0 && !RenameOver(temporary_, target_)) error_ = ErrorOr(EIO);
    if (error_ != 0) RemoveOwn(temporary_);
    temporary_.clear();
  }
  return error_;
}

void WholeFile::Abandon() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) RemoveOwn(temporary_);
  temporary_.clear();
}

std::atomic<FileSystem*> installedFiles{nullptr};

FileSystem& SystemFiles() {
  static Disk disk;  // no state: nothing to destroy
  return disk;
}

void InstallFiles(FileSystem* files) { installedFiles.store(files, std::memory_order_relaxed); }

bool RemoveFile(const std::string& path) {
  if (InjectedFault(Fault::kRemove)) return false;
  return Files().Remove(path.c_str());
}

bool RenameOver(const std::string& from, const std::string& to) {
  if (InjectedFault(Fault::kRename)) return false;
  return Files().Rename(from, to);
}

std::FILE* OpenRegularFile(const char* path) {
  if (SimulationHooks* simulation = Simulated()) simulation->FileCall();
  if (InjectedFault(Fault::kInputOpen)) return nullptr;
  FileId id;
  std::FILE* file = Files().OpenRegularFile(path, id);
  if (file == nullptr) return nullptr;
  try {
    NoteInputOpened(id);
  } catch (const std::bad_alloc&) {
    // Not noted for want of memory: closed, so that neither the stream nor
    // its descriptor outlives the open that failed.
    std::fclose(file);
    throw;
  }
  return file;
}

std::size_t WriteToFile(std::FILE* file, const char* data, std::size_t size) {
  if (SimulationHooks* simulation = Simulated()) simulation->FileWrite();
  return std::fwrite(data, 1, size, file);
}

CreateResult CreateFileAnew(const char* path, std::FILE*& file, FileMode mode) {
  file = nullptr;
  if (InjectedFault(Fault::kOutputCreate)) return CreateResult::kFailed;
  return Files().CreateFile(path, file, mode);
}

bool SameFile(const std::string& a, const std::string& b) { return Files().SameFile(a, b); }

int WriteWholeFile(const std::string& path, const std::string& bytes) {
  WholeFile file;
  const int error = file.Open(path);
  if (error != 0) return error;
  file.Write(bytes);
  return file.Commit();
}

unsigned long TemporaryNumberForTesting() { return ProcessNumber(); }

CreateResult CreateNewFile(const char* path, std::FILE*& file, FileMode mode) {
  if (SimulationHooks* simulation = Simulated()) simulation->FileCall();
  // The name a trace or picture will take is as good as taken: an output
  // made there would be replaced when the run writes its own file.
  if (IsReserved(path)) {
    file = nullptr;
    errno = EEXIST;
    return CreateResult::kNameTaken;
  }
  return CreateFileAnew(path, file, mode);
}

void ReserveForRun(const std::string& path) {
  RunFiles& files = TheRunFiles();
  SystemMutexLock guard(&files.lock);
  files.reserved.push_back(path);
}

void ReleaseRunFiles() {
  RunFiles& files = TheRunFiles();
  SystemMutexLock guard(&files.lock);
  files.reserved.clear();
  files.inputs.clear();
}

}  // namespace platform

// The files the program's file calls (file.h) reach: the system's disk, or
// a file system a test puts in its place (one folder kept in memory, streams
// whose calls meet planned faults), which wraps the disk's as it likes. The
// door's calls ask which is in use with one relaxed load and know nothing
// of any but the disk's.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

enum class CreateResult { kCreated, kNameTaken, kFailed };
enum class FileMode { kText, kBinary };

/// What a file is, however a path to it is spelt: its volume, its number
/// there (a device and an inode), and when it was made, where the system
/// keeps that (else 0): a number is given again to a file made after one
/// is removed.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t born = 0;
  bool operator==(const FileId& other) const {
    return volume == other.volume && index == other.index && born == other.born;
  }
};

class FileSystem {
 public:
  /// OpenRegularFile's open, without its fault or its note of the input;
  /// `id` is the opened file's, told by the open itself.
  virtual std::FILE* OpenRegularFile(const char* path, FileId& id) = 0;
  /// CreateNewFile's create, without its fault.
  virtual CreateResult CreateFile(const char* path, std::FILE*& file, FileMode mode) = 0;
  /// Removes or renames, without a fault; false with errno when it failed.
  virtual bool Remove(const char* path) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  /// The file `path` names; false when it names none.
  virtual bool IdentityOf(const std::string& path, FileId& id) = 0;

 protected:
  ~FileSystem() = default;
};

/// The system's own files.
FileSystem& SystemFiles();

extern std::atomic<FileSystem*> installedFiles;

/// The files in use: a test's, when one is installed, else the disk's.
inline FileSystem& Files() {
  FileSystem* files = installedFiles.load(std::memory_order_relaxed);
  return files != nullptr ? *files : SystemFiles();
}

/// Puts `files` in place of the disk's for every file call; null gives the
/// disk back. Only while no other thread uses files.
void InstallFiles(FileSystem* files);

}  // namespace platform

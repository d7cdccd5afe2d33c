// A folder of a test's own under the system's temporary folder: made anew
// (never one that was there), entered when asked, and left and removed with
// all it holds, whatever the modes a test gave it, when the test is done.
#pragma once

#include <filesystem>
#include <set>
#include <string>

/// A folder of this test process's own under the system's temporary
/// folder, for files a test names: two check runs on one machine never
/// share one. Removed when the process ends.
const std::filesystem::path& ProcessTempFolder();

class ScratchFolder {
 public:
  enum class Enter { kNo, kYes };
  enum class Where { kTemporary, kMemory };
  /// Made in the system's temporary folder, or (kMemory) in its memory file
  /// system where there is one and TMPDIR names no other: a sweep makes
  /// thousands, and a disk that discards blocks on every removal makes them
  /// slow.
  explicit ScratchFolder(Enter enter = Enter::kNo, Where where = Where::kTemporary);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The path of `name` inside it.
  std::string At(const std::string& name) const { return (path_ / name).string(); }
  /// The bytes of the file `name` inside it; empty when there is none.
  std::string Bytes(const std::string& name) const;
  /// The names of what it holds.
  std::set<std::string> Names() const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;  // the folder it was entered from; empty if not entered
};

// Opening the program's files: an input that must be a regular file, and an
// output file that must be new, both text-mode streams; and the run's own
// files (a trace, a picture), written whole or not at all.
#pragma once

#include <cstdio>
#include <string>

#include "platform/file_system.h"

namespace platform {

/// Opens `path` for reading when it names a regular file, without waiting
/// on it (a FIFO is refused, not opened). Null for anything else, with errno
/// set: ENOENT or ENOTDIR when there is no such file, EISDIR for a folder,
/// ENODEV for another kind of file (a FIFO, a device), or the system's own
/// reason (EACCES, ...).
std::FILE* OpenRegularFile(const char* path);

/// Creates the file `path` for writing, only if no file of that name exists:
/// an existing file, or a link of that name, is never replaced or followed.
/// A name reserved for the run's own file (ReserveForRun) counts as taken.
/// `file` is set when created; errno tells why when it failed.
CreateResult CreateNewFile(const char* path, std::FILE*& file, FileMode mode = FileMode::kText);

/// Writes `size` bytes at `data` to `file`, one the program made, as
/// fwrite does; on a simulated machine the write takes a machine's time.
std::size_t WriteToFile(std::FILE* file, const char* data, std::size_t size);

/// Keeps `path`, however spelled, for a file of the run's own (a trace, a
/// picture) until ReleaseRunFiles: CreateNewFile makes no file there.
void ReserveForRun(const std::string& path);
/// Ends what a run's own files respected: every name ReserveForRun kept,
/// and the inputs it opened (which no file of the run's own may replace).
void ReleaseRunFiles();

/// A file being written whole: the bytes go to a new file beside the target
/// and take its place only at Commit, so that the target is never
/// half-written. A target that exists and is not a regular file (a device,
/// a FIFO, a link to one) is never replaced: it is written in place.
class WholeFile {
 public:
  WholeFile() = default;
  ~WholeFile();  // abandons what was not committed
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  /// Opens `path` to be written. 0, or the error number of what failed.
  int Open(const std::string& path);
  /// Adds `size` bytes; false once anything failed (Commit says what).
  bool Write(const char* data, std::size_t size);
  bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
  /// Ends the file: flushed, closed and put in place. 0, or the error
  /// number of the first thing that failed; nothing is left beside it.
  int Commit();
  /// Drops what was written; the target stays as it was (in place: as far
  /// as it got).
  void Abandon();

 private:
  std::FILE* stream_ = nullptr;
  std::string target_;     // the regular file that the temporary replaces
  std::string temporary_;  // empty when writing in place
  int error_ = 0;
};

/// Writes `bytes` as the whole of `path`, byte for byte, through a
/// WholeFile. 0, or the error number of what failed.
int WriteWholeFile(const std::string& path, const std::string& bytes);

/// What WholeFile gives, in place of a system error number, for a target
/// that is a file this run has read as an input: it is never replaced.
constexpr int kTargetReadByRun = -1;

/// Checks, without writing, that a WholeFile could write `path`, as a
/// shell's redirection would: 0, or the error number of what stops it (a
/// folder, a file or folder the user may not write, kTargetReadByRun).
int CheckWholeFileTarget(const std::string& path);

/// True when `path` is the file the program's standard output or error
/// goes to, where a file written to it would mix with the program's own
/// text; a device that keeps nothing (/dev/null) is not.
bool IsOwnStandardStream(const std::string& path);

/// True when `a` and `b` name one file, existing or to be made, however
/// spelled (relative or absolute, through links).
bool SameFile(const std::string& a, const std::string& b);

/// Removes the file `path`; false when it could not, errno telling why.
bool RemoveFile(const std::string& path);

/// Renames `from` to `to`, replacing a file `to`. When it fails, errno
/// tells why.
bool RenameOver(const std::string& from, const std::string& to);

// For testing.

/// The number that tells this process's temporaries apart: a WholeFile for
/// `t.json` first tries `.t.json.<number>-0.part`.
unsigned long TemporaryNumberForTesting();

}  // namespace platform

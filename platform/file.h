// Opening the print service's files: an input that must be a regular file,
// and an output file that must be new. Both are text-mode streams.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

/// Opens `path` for reading when it names a regular file; null for anything
/// else (missing, unreadable, a directory, a FIFO, a device), without waiting
/// on it.
std::FILE* OpenRegularFile(const char* path);

enum class CreateResult { kCreated, kNameTaken, kFailed };

/// Creates the file `path` for writing, only if no file of that name exists:
/// an existing file is never replaced. `file` is set when created; errno
/// tells why when it failed.
CreateResult CreateNewFile(const char* path, std::FILE*& file);

/// Writes `bytes` as the whole of `path`, byte for byte, replacing it: into
/// a file beside it first, then renamed over it, so that `path` is never
/// half written. 0, or the error number of what failed.
int WriteWholeFile(const std::string& path, const std::string& bytes);

/// Renames `from` to `to`, replacing a file `to`. When it fails, errno
/// tells why on Linux; on Windows it may say nothing.
bool RenameOver(const std::string& from, const std::string& to);

}  // namespace platform

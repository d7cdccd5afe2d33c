// What each half of the files (file_posix.cc, file_win32.cc) gives the
// shared part (file.cc). Only platform/file*.cc include this.
#pragma once

#include <cstdio>
#include <string>

#include "platform/file.h"

namespace platform {

/// CreateNewFile itself, as file.cc makes the file (in memory or on disk);
/// for the run's own files too, which are no work of the program's on a
/// simulated machine.
CreateResult CreateFileAnew(const char* path, std::FILE*& file, FileMode mode);

// Each half's own calls on the system's files: the disk's file system
// (file_system.h) behind the public calls of the same name (file.h).

std::FILE* OpenRegularFileOnDisk(const char* path, FileId& id);
/// No fault is met here: the shared part has met the planned ones.
CreateResult CreateFileOnDisk(const char* path, std::FILE*& file, FileMode mode);
bool SameFileOnDisk(const std::string& a, const std::string& b);
bool IdentityOnDisk(const std::string& path, FileId& id);
bool RenameOnDisk(const std::string& from, const std::string& to);

/// Where a whole file for `path` goes: `inPlace` for an existing target
/// that is not a regular file, else `replace` is the regular file (or the
/// name of the missing one) that a temporary will replace: `path` itself,
/// or the file that a link of that name leads to. 0, or an error number.
int FindWholeFileTarget(const std::string& path, bool& inPlace, std::string& replace);
/// Opens an existing target that is not a regular file for writing, without
/// creating, truncating or replacing it. A FIFO with no reader is waited
/// for, said on standard error, until a reader comes or the program is
/// asked to stop (null, errno EINTR).
std::FILE* OpenInPlace(const std::string& path);
/// A number that differs between processes, for temporary names.
unsigned long ProcessNumber();
/// 0 when the user may replace the existing regular file `target` and
/// make a file in its folder, else the error number that says why not.
int MayReplace(const std::string& target);
/// Gives `temporary` the permissions (and, where it may, the owner) of
/// the existing file `target` it is to replace; a new target keeps the
/// temporary's own.
void TakeModeOf(const std::string& target, const std::string& temporary);

}  // namespace platform

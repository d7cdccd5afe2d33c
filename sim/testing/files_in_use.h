// Which of the tests' file systems stands in for the disk: the faulting
// streams (over the folder kept in memory, or the disk) while a stream's
// calls are planned to fail or counted, else the folder kept in memory while
// one is, else the disk itself.
#pragma once

#include "platform/file_system.h"

namespace sim {

/// Installs the file system that the plan of faults and the folder kept in
/// memory call for now (`streamFaults`: a stream's calls are planned to fail
/// or counted); each calls it when it changes.
void InstallFilesInUse(bool streamFaults);

/// The files the faulting streams wrap: the folder kept in memory while one
/// is, else the disk.
platform::FileSystem& FilesBelowFaults();

/// The folder kept in memory's own (memory_files.cc).
bool FolderKept();
platform::FileSystem& TheMemoryFiles();
/// The faulting streams' own (faulting_files_posix.cc); null where a
/// stream's calls cannot be made to fail.
platform::FileSystem* TheFaultingFiles();

}  // namespace sim

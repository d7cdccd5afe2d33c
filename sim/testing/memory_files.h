// The files of one folder kept in this process's memory, for tests that make
// thousands of runs in a second: a file system in place of the disk's
// (platform/file_system.h), so that the program's calls that open, create,
// remove and rename a file of that folder find it there, with no system
// call, and a test reads and writes it through the functions below. Its
// streams meet the faults a test plans as the disk's do, through the same
// faulting streams (faulting_files.h). Linked by the checks only.
// Where a stream cannot be made of memory (Windows: no fopencookie) the
// files stay on disk, and the functions below read and write them there.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"

namespace sim {

// For testing.

/// Whether a folder's files can be kept in memory here.
bool MemoryFilesSupported();

/// From now on the files of `folder` (absolute, the folder the test works
/// in) live in memory, none at first: a path that is a bare name, `./name`
/// or `folder/name` names one of them; every other path is the system's.
/// False, with nothing changed, where they cannot be kept. With "", files
/// are the system's again, and what memory held is dropped (a stream still
/// open keeps its file). Only while no other thread uses files.
bool KeepFolderInMemoryForTesting(const std::string& folder);
/// The folder kept in memory, or "" while none is.
std::string FolderInMemoryForTesting();
/// The streams open on files in memory: a stream a run left open is one.
int MemoryStreamsOpenForTesting();

/// A test's own reading and writing of a file, in memory when it is in the
/// folder kept there, else on disk; text mode reads as the platform's
/// streams do. False (`bytes` empty) when it cannot be read.
bool ReadFileForTesting(const std::string& path, std::string& bytes,
                        platform::FileMode mode = platform::FileMode::kBinary);
/// Writes `bytes` as the whole of `path`, made or replaced; false on failure.
bool WriteFileForTesting(const std::string& path, const std::string& bytes);
/// Makes every later open of the file `path`, kept in memory, fail with
/// `error` (EACCES: a file its reader may not read); false, with nothing
/// changed, for a file not kept in memory.
bool RefuseOpeningForTesting(const std::string& path, int error);
/// Removes the file `path`; false when there was none to remove. No fault
/// planned for the program's removals meets it.
bool RemoveFileForTesting(const std::string& path);
/// The names of the entries of `folder`, in no order; none when it cannot be
/// listed.
std::vector<std::string> FileNamesForTesting(const std::string& folder);

}  // namespace sim

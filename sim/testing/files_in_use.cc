/*
 * Picks the file system to install, faults before memory; the layer beneath is looked up apart, so
 * a kept folder still serves the faulting streams.
 */
#include "sim/testing/files_in_use.h"

namespace sim {

void InstallFilesInUse(bool streamFaults) {
  platform::FileSystem* faulting = TheFaultingFiles();
  if (faulting != nullptr && streamFaults) {
    platform::InstallFiles(faulting);
  } else if (FolderKept()) {
    platform::InstallFiles(&TheMemoryFiles());
  } else {
    platform::InstallFiles(nullptr);
  }
}

platform::FileSystem& FilesBelowFaults() {
  return FolderKept() ? TheMemoryFiles() : platform::SystemFiles();
}

}  // namespace sim

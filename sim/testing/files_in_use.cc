#include "sim/testing/files_in_use.h"

#include "sim/testing/fault_plan.h"

namespace sim {

void InstallFilesInUse() {
  platform::FileSystem* faulting = TheFaultingFiles();
  if (faulting != nullptr && (StreamFaultsPlanned(true) || StreamFaultsPlanned(false))) {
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

#include "tests/support/scratch_folder.h"

#include <random>
#include <system_error>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(Enter enter) {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  do {
    path_ = base / ("printsim-test-" + std::to_string(random()));
  } while (!fs::create_directory(path_));
  if (enter == Enter::kYes) {
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!previous_.empty()) fs::current_path(previous_, ignored);
  // A test may have taken its own rights away, to see a failure.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

/*
 * Makes a randomly named folder for a test, reads what it holds and removes it at the end. The
 * constructor remembers the working folder only if it enters the new one; the destructor goes back
 * there first, then gives back owner rights, then deletes.
 */
#include "tests/support/scratch_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path BaseFolder(ScratchFolder::Where where) {
  std::error_code error;
  // A temporary folder the user named is where the user wants them.
  const char* named = std::getenv("TMPDIR");
  const bool chosen = named != nullptr && *named != '\0';
  if (where == ScratchFolder::Where::kMemory && !chosen && fs::is_directory("/dev/shm", error)) {
    const fs::path probe = fs::path("/dev/shm") / "printsim-probe";
    // create_directory answers false for a folder that exists, so a probe made by another process
    // at the same moment is accepted too.
    if (fs::create_directory(probe, error) || fs::is_directory(probe, error)) {
      fs::remove(probe, error);
      return "/dev/shm";
    }
  }
  return fs::temp_directory_path();
}

}  // namespace

ScratchFolder::ScratchFolder(Enter enter, Where where) {
  std::random_device random;
  static const fs::path memory = BaseFolder(Where::kMemory);
  const fs::path base = where == Where::kMemory ? memory : fs::temp_directory_path();
  do {
    // A name already taken makes create_directory answer false and another number is drawn; a real
    // failure throws and so ends the loop.
    path_ = base / ("printsim-test-" + std::to_string(random()));
  } while (!fs::create_directory(path_));
  if (enter == Enter::kYes) {
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

std::string ScratchFolder::Bytes(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> ScratchFolder::Names() const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!previous_.empty()) fs::current_path(previous_, ignored);
  // A test may have taken its own rights away, to see a failure.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) {
      // Rights are added while the iterator stands on a folder, before its next step goes down
      // into it.
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

const std::filesystem::path& ProcessTempFolder() {
  static const ScratchFolder folder;
  return folder.path();
}

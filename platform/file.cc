#include "platform/file.h"

#include <cerrno>
#include <cstdio>

#include "platform/fault.h"
#include "platform/standard_output.h"

namespace platform {
namespace {

int ErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

// The folder part of `path`, with its separator, or "" for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// Creates a temporary file beside `target` under a name no file had: it is
// created exclusively, so a file or a link of the user's under a name we
// try is never touched, only passed over.
int CreateTemporaryBeside(const std::string& target, std::FILE*& stream, std::string& name) {
  const std::string stem =
      FolderOf(target) + "." + NameOf(target) + "." + std::to_string(ProcessNumber()) + "-";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = stem + std::to_string(attempt) + ".part";
    errno = 0;
    switch (CreateNewFile(name.c_str(), stream, FileMode::kBinary)) {
      case CreateResult::kCreated:
        return 0;
      case CreateResult::kNameTaken:
        continue;
      case CreateResult::kFailed:
        name.clear();
        return ErrorOr(EIO);
    }
  }
  name.clear();
  return EEXIST;
}

}  // namespace

std::string OpenErrorText(int error) {
  if (error == ENODEV) return "일반 파일이 아닙니다";
  return ErrorText(error);
}

WholeFile::~WholeFile() { Abandon(); }

int WholeFile::Open(const std::string& path) {
  Abandon();
  error_ = 0;
  bool inPlace = false;
  error_ = FindWholeFileTarget(path, inPlace, target_);
  if (error_ != 0) return error_;
  if (inPlace) {
    errno = 0;
    stream_ = OpenInPlace(path);
    if (stream_ == nullptr) error_ = ErrorOr(EIO);
    return error_;
  }
  error_ = CreateTemporaryBeside(target_, stream_, temporary_);
  return error_;
}

bool WholeFile::Write(const char* data, std::size_t size) {
  if (stream_ == nullptr || error_ != 0) return false;
  errno = 0;
  if (std::fwrite(data, 1, size, stream_) != size) error_ = ErrorOr(EIO);
  return error_ == 0;
}

int WholeFile::Commit() {
  if (stream_ == nullptr) return error_ != 0 ? error_ : EBADF;
  errno = 0;
  if (std::fflush(stream_) != 0 && error_ == 0) error_ = ErrorOr(EIO);
  errno = 0;
  if (std::fclose(stream_) != 0 && error_ == 0) error_ = ErrorOr(EIO);
  stream_ = nullptr;
  if (!temporary_.empty()) {
    errno = 0;
    if (error_ == 0 && !RenameOver(temporary_, target_)) error_ = ErrorOr(EIO);
    if (error_ != 0) std::remove(temporary_.c_str());
    temporary_.clear();
  }
  return error_;
}

void WholeFile::Abandon() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

bool RemoveFile(const std::string& path) {
  if (InjectedFault(Fault::kRemove)) return false;
  return std::remove(path.c_str()) == 0;
}

int WriteWholeFile(const std::string& path, const std::string& bytes) {
  WholeFile file;
  const int error = file.Open(path);
  if (error != 0) return error;
  file.Write(bytes);
  return file.Commit();
}

}  // namespace platform

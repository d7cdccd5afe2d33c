#include "platform/file.h"

#include <cerrno>
#include <cstdio>

namespace platform {

int WriteWholeFile(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) return errno != 0 ? errno : EIO;
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int error = written ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && !RenameOver(part, path)) error = errno != 0 ? errno : EIO;
  if (error != 0) std::remove(part.c_str());
  return error;
}

}  // namespace platform

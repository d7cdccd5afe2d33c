// Windows has no fopencookie: there a stream's own calls never fail, and the
// files stay on disk.
#include "sim/testing/files_in_use.h"

namespace sim {

platform::FileSystem* TheFaultingFiles() { return nullptr; }

}  // namespace sim

/*
 * Returns the bytes unchecked, so invalid UTF-8 reaches the caller as it was.
 */
#include "platform/encoding.h"

namespace platform {

std::string ProgramTextToUtf8(const std::string& text) { return text; }

}  // namespace platform

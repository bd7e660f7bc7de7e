/*
 * Supplies the POSIX answers: '/' is already the separator, so paths are copied unchanged.
 */
#include "platform/native_path.h"

namespace platform {

PathStyle native_path_style() { return PathStyle::posix; }

std::string native_path(const char* path) { return path; }

}  // namespace platform

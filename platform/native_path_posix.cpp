#include "platform/native_path.h"

namespace platform {

std::string native_path(const char* path) { return path; }

}  // namespace platform

/*
 * Returns the path unchanged as a string; it must not be null.
 */
#include "runner/source_position.h"

namespace runner {

std::string platform_path(const char* path) { return path; }

}  // namespace runner

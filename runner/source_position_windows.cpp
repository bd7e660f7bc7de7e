/*
 * Copies the path with each forward slash turned into a backslash.
 */
#include "runner/source_position.h"

namespace runner {

std::string platform_path(const char* path) {
    std::string result = path;
    for (char& c : result) {
        if (c == '/') c = '\\';
    }
    return result;
}

}  // namespace runner

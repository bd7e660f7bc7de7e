/*
 * Supplies the Windows answers; separators are replaced in a copy, so the caller's string stays
 * untouched.
 */
#include "platform/native_path.h"

namespace platform {

PathStyle native_path_style() { return PathStyle::windows; }

std::string native_path(const char* path) {
    std::string result = path;
    for (char& c : result) {
        if (c == '/') c = '\\';
    }
    return result;
}

}  // namespace platform

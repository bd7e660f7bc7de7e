#include "platform/native_path.h"

namespace platform {

std::string native_path(const char* path) {
    std::string result = path;
    for (char& c : result) {
        if (c == '/') c = '\\';
    }
    return result;
}

}  // namespace platform

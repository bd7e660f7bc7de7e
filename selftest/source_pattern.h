// Source paths as the reports show them on this platform, as regular-expression text.
#pragma once

#include <regex>
#include <string>

#include "platform/native_path.h"

namespace selftest {

// `path` ('/'-separated) with the platform's separator, its dots and backslashes escaped.
inline std::string path_pattern(const char* path) {
    return std::regex_replace(platform::native_path(path), std::regex(R"([.\\])"), R"(\$&)");
}

}  // namespace selftest

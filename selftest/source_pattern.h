// Source paths as the reports show them on this platform, as regular-expression text.
#pragma once

#include <regex>
#include <string>

#include "runner/source_position.h"

namespace selftest {

// `path` ('/'-separated) with the platform's separator, its dots and backslashes escaped.
inline std::string path_pattern(const char* path) {
    return std::regex_replace(runner::platform_path(path), std::regex(R"([.\\])"), R"(\$&)");
}

}  // namespace selftest

// Where a check stands in the source, as the build recorded it.
#pragma once

#include <cstdint>
#include <string>

#if defined(__has_include) && __has_include(<source_location>) && !defined(__clang__)
#include <source_location>
#endif

namespace runner {

struct SourcePosition {
    const char* file = "";  // relative to the repository root, '/' separated
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// "path:line:column" with the platform's path separator.
std::string render_position(const SourcePosition& position);

// The path with '/' turned into the platform's separator.
std::string platform_path(const char* path);

}  // namespace runner

// The position of the macro that expands this: the macro name's own column.
#if defined(__cpp_lib_source_location)
#define RUNNER_HERE                                                                          \
    ::runner::SourcePosition {                                                               \
        std::source_location::current().file_name(), std::source_location::current().line(), \
            std::source_location::current().column()                                         \
    }
#else
#define RUNNER_HERE \
    ::runner::SourcePosition { __builtin_FILE(), __builtin_LINE(), __builtin_COLUMN() }
#endif

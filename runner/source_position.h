// Where a check or a test declaration stands in the source, as the build recorded it.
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

    // The position of the caller: used as a default argument it is the call site, and expanded
    // through a macro it is the macro name's own line and column.
#if defined(__cpp_lib_source_location)
    static constexpr SourcePosition current(
        std::source_location where = std::source_location::current()) {
        return {where.file_name(), where.line(), where.column()};
    }
#else
    static constexpr SourcePosition current(const char* file = __builtin_FILE(),
                                            std::uint32_t line = __builtin_LINE(),
                                            std::uint32_t column = __builtin_COLUMN()) {
        return {file, line, column};
    }
#endif
};

// "path:line:column" with the platform's path separator.
std::string render_position(const SourcePosition& position);

}  // namespace runner

// The position of the macro that expands this.
#define PFR_HERE (::runner::SourcePosition::current())

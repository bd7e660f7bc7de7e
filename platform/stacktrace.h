// Walking the calling thread's stack, for the backtrace of a panic report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The return addresses of the calling thread's frames, innermost first, leaving out the `skip`
// innermost ones (the walker itself is never included); at most `max_frames` of them.
std::vector<std::uintptr_t> capture_stack(std::size_t skip, std::size_t max_frames);

// The name of the function that holds `address` (demangled where possible), or empty when the
// platform cannot tell.
std::string symbol_name(std::uintptr_t address);

// The start address of the function that holds `address`, or 0 when the platform cannot tell.
std::uintptr_t symbol_start(std::uintptr_t address);

}  // namespace platform

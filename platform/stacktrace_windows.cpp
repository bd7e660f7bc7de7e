#include "platform/stacktrace.h"

namespace platform {

// Names need the debug-information reader, which this build does not carry; the addresses stay.
std::string symbol_name(std::uintptr_t) { return {}; }

std::uintptr_t symbol_start(std::uintptr_t) { return 0; }

}  // namespace platform

#include <cxxabi.h>
#include <dlfcn.h>
#include <unwind.h>

#include <cstdlib>
#include <memory>

#include "platform/stacktrace.h"

namespace platform {

namespace {

struct WalkState {
    std::size_t skip;
    std::size_t max_frames;
    std::vector<std::uintptr_t>* frames;
};

_Unwind_Reason_Code visit_frame(struct _Unwind_Context* context, void* arg) {
    auto* state = static_cast<WalkState*>(arg);
    const auto ip = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
    if (ip == 0) return _URC_END_OF_STACK;
    if (state->skip > 0) {
        --state->skip;
        return _URC_NO_REASON;
    }
    if (state->frames->size() >= state->max_frames) return _URC_END_OF_STACK;
    state->frames->push_back(ip);
    return _URC_NO_REASON;
}

}  // namespace

std::vector<std::uintptr_t> capture_stack(std::size_t skip, std::size_t max_frames) {
    std::vector<std::uintptr_t> frames;
    frames.reserve(max_frames < 128 ? max_frames : 128);
    // One more to skip: the frame of capture_stack itself.
    WalkState state{skip + 1, max_frames, &frames};
    _Unwind_Backtrace(visit_frame, &state);
    return frames;
}

std::string symbol_name(std::uintptr_t address) {
    Dl_info info{};
    // A return address points just past the call; look the call itself up.
    if (dladdr(reinterpret_cast<void*>(address - 1), &info) == 0 || info.dli_sname == nullptr) {
        return {};
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) return demangled.get();
    return info.dli_sname;
}

std::uintptr_t symbol_start(std::uintptr_t address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address - 1), &info) == 0) return 0;
    return reinterpret_cast<std::uintptr_t>(info.dli_saddr);
}

}  // namespace platform

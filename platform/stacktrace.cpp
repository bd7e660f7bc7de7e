// The stack walk itself; naming the frames is each OS's own.
#include <unwind.h>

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

}  // namespace platform

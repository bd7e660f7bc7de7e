// The running tests as the fault handlers see them: fixed places that a handler reads without
// locks or allocation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/fixed_text.h"

namespace platform::fault_report_detail {

struct Slot {
    enum : int { free, writing, ready };
    std::atomic<int> state{free};
    std::uint64_t thread = 0;  // the OS thread id of the test's thread
    std::size_t length = 0;
    char line[480] = {};  // "test {name} was running when the process died of "
};

extern std::atomic<Slot*> slots;
extern std::atomic<std::size_t> slot_count;
extern std::atomic<bool> own_abort;

// Writes every ready slot's line with `fault` after it, marking the one of `faulting_thread`.
// Only async-signal-safe calls, through `write_bytes`.
template <class WriteBytes>
void write_running_tests(const char* fault, std::uint64_t faulting_thread, WriteBytes write_bytes) {
    if (own_abort.load(std::memory_order_acquire)) return;
    Slot* all = slots.load(std::memory_order_acquire);
    const std::size_t count = slot_count.load(std::memory_order_acquire);
    std::size_t fault_length = 0;
    while (fault[fault_length] != '\0') ++fault_length;
    for (std::size_t k = 0; all != nullptr && k < count; ++k) {
        if (all[k].state.load(std::memory_order_acquire) != Slot::ready) continue;
        // One write per line, so that lines of two handlers never mix.
        char line[sizeof all[k].line + 128];
        std::size_t length = 0;
        for (std::size_t i = 0; i < all[k].length; ++i) line[length++] = all[k].line[i];
        for (std::size_t i = 0; i < fault_length && length < sizeof line - 32; ++i) {
            line[length++] = fault[i];
        }
        if (all[k].thread == faulting_thread) {
            for (const char* own = " on its own thread"; *own != '\0'; ++own) {
                line[length++] = *own;
            }
        }
        line[length++] = '\n';
        write_bytes(line, length);
    }
}

}  // namespace platform::fault_report_detail

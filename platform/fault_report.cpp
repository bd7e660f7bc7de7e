/*
 * Keeps a prepared line for each recorded test. A record claims a free slot by compare-exchange,
 * fills it, then publishes it with a release store, so a handler that sees it ready reads a
 * complete line; the destructor frees the slot.
 */
#include "platform/fault_report.h"

#include <atomic>
#include <cstring>

#include "platform/detail/fault_report_slots.h"
#include "platform/thread.h"

namespace platform {

namespace fault_report_detail {

// Stored after the count at installation and loaded before it by readers, so a non-null pointer
// comes with its count.
std::atomic<Slot*> slots{nullptr};
std::atomic<std::size_t> slot_count{0};
std::atomic<bool> own_abort{false};

}  // namespace fault_report_detail

using namespace fault_report_detail;

RunningTestRecord::RunningTestRecord(std::string_view test_name) {
    Slot* all = slots.load(std::memory_order_acquire);
    const std::size_t count = slot_count.load(std::memory_order_acquire);
    for (std::size_t k = 0; all != nullptr && k < count; ++k) {
        int expected = Slot::free;
        if (!all[k].state.compare_exchange_strong(expected, Slot::writing)) continue;
        // The name, shortened to what the slot holds.
        const std::string_view prefix = "test ";
        const std::string_view middle = " was running when the process died of ";
        std::size_t length = 0;
        auto append = [&](std::string_view text) {
            const std::size_t n = std::min(text.size(), sizeof all[k].line - length);
            std::memcpy(all[k].line + length, text.data(), n);
            length += n;
        };
        append(prefix);
        // The name gets at most 480 - 5 - 38 = 437 bytes, so the words after it always fit whole.
        append(test_name.substr(0, sizeof all[k].line - prefix.size() - middle.size()));
        append(middle);
        all[k].length = length;
        all[k].thread = current_thread_id();
        all[k].state.store(Slot::ready, std::memory_order_release);
        slot_ = static_cast<std::ptrdiff_t>(k);
        return;
    }
}

RunningTestRecord::~RunningTestRecord() {
    // Still -1 when no slot was free or none were installed.
    if (slot_ < 0) return;
    slots.load(std::memory_order_acquire)[slot_].state.store(Slot::free, std::memory_order_release);
}

void mark_own_abort() { own_abort.store(true, std::memory_order_release); }

}  // namespace platform

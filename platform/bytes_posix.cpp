// A small block (the first 64 KiB) comes from the allocator, which reuses memory without asking
// the OS. A larger one is a private anonymous mapping, grown with mremap, which moves pages instead
// of copying them; only the first 64 KiB are copied, once, when the block becomes a mapping. Large
// blocks are filled once from end to end, so they ask for huge pages, which saves a page fault per
// 4 KiB.
// Linux-specific: mremap, with MREMAP_MAYMOVE and MREMAP_FIXED, exists only there.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/bytes.h"

namespace platform {

namespace {

constexpr std::size_t FIRST_CAPACITY = 64 * 1024;
constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;

void advise_huge_pages(void* start, std::size_t size) {
#ifdef MADV_HUGEPAGE
    if (size < HUGE_PAGE) return;
    const auto from =
        (reinterpret_cast<std::uintptr_t>(start) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + size) / HUGE_PAGE * HUGE_PAGE;
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

// Moves the pages of `block` to a new, larger place that starts on a huge-page boundary.
void* move_aligned(void* block, std::size_t size, std::size_t new_size) {
    const std::size_t span = new_size + HUGE_PAGE;
    void* reserved =
        ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return MAP_FAILED;
    const auto start = reinterpret_cast<std::uintptr_t>(reserved);
    const auto aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* moved = ::mremap(block, size, new_size, MREMAP_MAYMOVE | MREMAP_FIXED,
                           reinterpret_cast<void*>(aligned));
    if (moved == MAP_FAILED) {
        ::munmap(reserved, span);
        return MAP_FAILED;
    }
    if (aligned > start) ::munmap(reserved, aligned - start);
    const std::uintptr_t end = aligned + new_size;
    if (start + span > end) ::munmap(reinterpret_cast<void*>(end), start + span - end);
    return moved;
}

// Whether a block of this capacity comes from the allocator rather than from a mapping.
bool allocated(std::size_t capacity) { return capacity <= FIRST_CAPACITY; }

}  // namespace

ByteBuffer::~ByteBuffer() {
    if (data_ == nullptr) return;
    if (allocated(capacity_)) {
        std::free(data_);
    } else {
        ::munmap(data_, capacity_);
    }
}

char* ByteBuffer::room_for(std::size_t count, std::size_t most) {
    if (capacity_ - size_ >= count) return data_ + size_;
    std::size_t capacity = std::max({capacity_ * 2, size_ + count, FIRST_CAPACITY});
    capacity = std::min(capacity, std::max(most, size_ + count));
    capacity = (capacity + 4095) / 4096 * 4096;
    if (allocated(capacity)) {
        // A block kept small by `most` may grow within the allocator's sizes too.
        void* block = std::realloc(data_, capacity);
        if (block == nullptr) throw std::bad_alloc();
        data_ = static_cast<char*>(block);
        capacity_ = capacity;
        return data_ + size_;
    }
    void* block = MAP_FAILED;
    if (data_ == nullptr || allocated(capacity_)) {
        block =
            ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED && data_ != nullptr) {
            std::memcpy(block, data_, size_);
            std::free(data_);
        }
    } else if (capacity < HUGE_PAGE) {
        block = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    } else {
        // In place when the addresses after the block are free, else moved to a place aligned
        // to the huge page size, where huge pages can back it.
        block = ::mremap(data_, capacity_, capacity, 0);
        if (block == MAP_FAILED) block = move_aligned(data_, capacity_, capacity);
    }
    if (block == MAP_FAILED) throw std::bad_alloc();
    advise_huge_pages(block, capacity);
    data_ = static_cast<char*>(block);
    capacity_ = capacity;
    return data_ + size_;
}

}  // namespace platform

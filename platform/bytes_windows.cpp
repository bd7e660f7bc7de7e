// The block is a reserved range of address space whose pages are committed as the content grows,
// so the bytes already read stay where they are; only outgrowing the reservation moves them.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/bytes.h"

namespace platform {

namespace {

constexpr std::size_t FIRST_COMMIT = 64 * 1024;
constexpr std::size_t FIRST_RESERVATION = 256 * 1024 * 1024;

std::size_t round_up(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

// The reservation that holds a block with `capacity` committed bytes (kept just before it).
struct Header {
    std::size_t reserved;
};
constexpr std::size_t HEADER_ROOM = 4096;

}  // namespace

ByteBuffer::~ByteBuffer() {
    if (data_ != nullptr) VirtualFree(data_ - HEADER_ROOM, 0, MEM_RELEASE);
}

char* ByteBuffer::room_for(std::size_t count, std::size_t most) {
    if (capacity_ - size_ >= count) return data_ + size_;
    const std::size_t wanted =
        round_up(std::min(std::max({capacity_ * 2, size_ + count, FIRST_COMMIT}),
                          std::max(most, size_ + count)),
                 4096);
    const std::size_t reserved =
        data_ == nullptr ? 0 : reinterpret_cast<const Header*>(data_ - HEADER_ROOM)->reserved;
    if (data_ != nullptr && wanted <= reserved) {
        if (VirtualAlloc(data_, wanted, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
            throw std::bad_alloc();
        }
        capacity_ = wanted;
        return data_ + size_;
    }
    // A new, larger reservation; the content moves there once.
    const std::size_t reserve = std::max(FIRST_RESERVATION, round_up(wanted * 4, 65536));
    auto* base = static_cast<char*>(
        VirtualAlloc(nullptr, reserve + HEADER_ROOM, MEM_RESERVE, PAGE_NOACCESS));
    if (base == nullptr) throw std::bad_alloc();
    if (VirtualAlloc(base, HEADER_ROOM + wanted, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(base, 0, MEM_RELEASE);
        throw std::bad_alloc();
    }
    reinterpret_cast<Header*>(base)->reserved = reserve;
    char* block = base + HEADER_ROOM;
    if (data_ != nullptr) {
        std::memcpy(block, data_, size_);
        VirtualFree(data_ - HEADER_ROOM, 0, MEM_RELEASE);
    }
    data_ = block;
    capacity_ = wanted;
    return data_ + size_;
}

}  // namespace platform

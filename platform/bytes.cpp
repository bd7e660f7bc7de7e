/*
 * Hands a block from one buffer to another by taking its three fields and leaving the source
 * empty, so exactly one buffer releases it.
 */
#include "platform/bytes.h"

#include <ostream>
#include <utility>

namespace platform {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        // Takes over the old block, whose destructor releases it when this scope ends.
        ByteBuffer gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

std::ostream& operator<<(std::ostream& out, const ByteBuffer& bytes) { return out << bytes.view(); }

}  // namespace platform

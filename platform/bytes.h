// Bytes read from a stream, kept in one contiguous block that grows without being copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace platform {

class ByteBuffer {
  public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    // Room for at least `count` more bytes after the content; the OS moves the block's pages
    // when it must grow, so the bytes already read are never copied. The block grows to no more
    // than `most` bytes in all (rounded up to a page), unless the content and `count` need more.
    // Throws std::bad_alloc.
    char* room_for(std::size_t count, std::size_t most = SIZE_MAX);
    // How many bytes fit after the content before the block must grow.
    std::size_t spare() const { return capacity_ - size_; }
    // The first `count` bytes of that room now hold content.
    void commit(std::size_t count) { size_ += count; }

    friend bool operator==(const ByteBuffer& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const ByteBuffer& bytes);

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace platform

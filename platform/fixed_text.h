// Text built in a fixed buffer without allocating: for a fault handler, which must not allocate,
// and for a short text that is better written whole, in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Appends into the caller's buffer of `size` bytes (at least 1), where the text always ends in a
// NUL. What does not fit is left out, and fits() says so.
class FixedText {
  public:
    FixedText(char* out, std::size_t size) : out_(out), size_(size) { out_[0] = '\0'; }

    // Takes the bytes up to the NUL, reading no further: safe in a signal handler.
    void append(const char* text) {
        while (*text != '\0') put(*text++);
        out_[length_] = '\0';
    }
    void append(std::string_view text) {
        for (const char c : text) put(c);
        out_[length_] = '\0';
    }
    // `value` in base 10, or in base 16 with at least `digits` digits.
    void append_number(std::uint64_t value, unsigned base = 10, int digits = 0) {
        char reversed[24];
        int count = 0;
        do {
            reversed[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while ((value != 0 || count < digits) && count < 24);
        while (count > 0) put(reversed[--count]);
        out_[length_] = '\0';
    }

    // Whether everything appended so far is in the buffer.
    bool fits() const { return !overflow_; }
    std::string_view text() const { return {out_, length_}; }

  private:
    void put(char c) {
        if (length_ + 1 < size_) {
            out_[length_++] = c;
        } else {
            overflow_ = true;
        }
    }

    char* out_;
    std::size_t size_;
    std::size_t length_ = 0;
    bool overflow_ = false;
};

}  // namespace platform

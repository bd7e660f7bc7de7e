// The seeded, platform-independent shuffle of the start order.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "runner/descriptor.h"
#include "runner/settings.h"

namespace runner {

// SipHash with `C` compression and `D` finalization rounds over a stream of bytes.
template <int C, int D>
class SipHasher {
  public:
    explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
    void write(std::span<const unsigned char> bytes);
    void write(std::string_view bytes);
    // Integers are fed as 8 bytes, least significant first.
    void write_u64(std::uint64_t value);
    std::uint64_t finish() const;

  private:
    void compress(std::uint64_t block);

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;  // bytes not yet forming a whole 8-byte block
    std::size_t tail_size_ = 0;
    std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

// The shuffle seed of a run: the given seed; else, with shuffle on, the system time in
// nanoseconds since 1970 (low 64 bits); else none. A system time before 1970 is a failure.
std::optional<std::uint64_t> shuffle_seed(
    const ExecutionSettings& execution,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Reorders `tests` by `seed`; the order depends only on the seed and the names in their order.
void shuffle_tests(std::vector<TestDescriptor>& tests, std::uint64_t seed);

}  // namespace runner

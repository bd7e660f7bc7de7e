/*
 * Works out a shuffle seed and reorders tests from it, using a SipHash built here. The test names
 * are hashed once into a fixed value; that value and a running state, which starts as the seed,
 * are hashed again at each step to choose the next swap. Integers are split into bytes by shifts,
 * so the order does not depend on the machine's byte order. Changing what is hashed can change the
 * order a given seed gives.
 */
#include "runner/shuffle.h"

#include <utility>

#include "runner/panic.h"

namespace runner {

namespace {

// `b` must lie between 1 and 63, as a shift by 64 bits is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

std::uint64_t hash_of(std::span<const unsigned char> bytes) {
    SipHasher13 hasher;
    hasher.write(bytes);
    return hasher.finish();
}

}  // namespace

template <int C, int D>
SipHasher<C, D>::SipHasher(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

template <int C, int D>
void SipHasher<C, D>::compress(std::uint64_t block) {
    v3_ ^= block;
    for (int i = 0; i < C; ++i) sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= block;
}

template <int C, int D>
void SipHasher<C, D>::write(std::span<const unsigned char> bytes) {
    length_ += bytes.size();
    for (const unsigned char byte : bytes) {
        // The first byte lands in the lowest bits: 0x01 then 0x02 make a tail of 0x0201. The tail
        // carries over between calls, so how input is split across writes does not affect the
        // hash.
        tail_ |= static_cast<std::uint64_t>(byte) << (8 * tail_size_);
        if (++tail_size_ == 8) {
            compress(tail_);
            tail_ = 0;
            tail_size_ = 0;
        }
    }
}

template <int C, int D>
void SipHasher<C, D>::write(std::string_view bytes) {
    write(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size()));
}

template <int C, int D>
void SipHasher<C, D>::write_u64(std::uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    write(std::span<const unsigned char>(bytes, 8));
}

template <int C, int D>
std::uint64_t SipHasher<C, D>::finish() const {
    // Finishes on a copy, so the hasher stays unchanged and can take more bytes.
    SipHasher copy = *this;
    // At most 7 tail bytes are pending, leaving the top byte free for the length modulo 256.
    const std::uint64_t last = copy.tail_ | (copy.length_ << 56);
    copy.compress(last);
    copy.v2_ ^= 0xff;
    for (int i = 0; i < D; ++i) sip_round(copy.v0_, copy.v1_, copy.v2_, copy.v3_);
    return copy.v0_ ^ copy.v1_ ^ copy.v2_ ^ copy.v3_;
}

// The member templates are defined in this source file, so other round counts need their own
// instantiation here to link elsewhere.
template class SipHasher<1, 3>;
template class SipHasher<2, 4>;

std::optional<std::uint64_t> shuffle_seed(const ExecutionSettings& execution,
                                          std::chrono::system_clock::time_point now) {
    // A given seed is returned even when shuffle is off.
    if (execution.shuffle_seed) return execution.shuffle_seed;
    if (!execution.shuffle) return std::nullopt;
    const auto since_epoch = now.time_since_epoch();
    if (since_epoch.count() < 0) {
        fatal_panic("Failed to get system time: the system time is before 1970-01-01T00:00:00Z",
                    PFR_HERE);
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

void shuffle_tests(std::vector<TestDescriptor>& tests, std::uint64_t seed) {
    const std::uint64_t n = tests.size();
    SipHasher13 names;
    names.write_u64(n);
    for (const TestDescriptor& test : tests) {
        names.write_u64(2);
        names.write(test.name);
        const unsigned char end_of_name = 0xFF;
        names.write(std::span<const unsigned char>(&end_of_name, 1));
        names.write_u64(0);
    }
    const std::uint64_t extra = names.finish();
    std::uint64_t state = seed;
    for (std::uint64_t i = 0; i < n; ++i) {
        unsigned char feed[16];
        for (int b = 0; b < 8; ++b) {
            feed[b] = static_cast<unsigned char>(state >> (8 * b));
            feed[8 + b] = static_cast<unsigned char>(extra >> (8 * b));
        }
        state = hash_of(feed);
        // A Fisher-Yates step: j falls in i to n - 1, so earlier places stay settled. With n = 5
        // and i = 2, the remainder is 0 to 2 and j is 2 to 4. Since i < n, the divisor is at least
        // 1.
        const std::uint64_t j = i + state % (n - i);
        std::swap(tests[i], tests[j]);
    }
}

}  // namespace runner

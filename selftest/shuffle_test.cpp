/*
 * Pins the numbers behind shuffled test orders, from the hash up to the seed. The SipHash tests
 * compare both hashers with known values and check that input fed in pieces hashes like one block.
 * The shuffle tests then fix whole orders for given seeds, and the last ones cover where a seed
 * comes from and what happens when the clock cannot give one. A change to the hash, or to the
 * bytes fed into it, shows up as a different order under the same seed.
 */
#include "runner/shuffle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "source_pattern.h"

namespace {

// Byte i holds i, so the bytes 00, 01, 02 and so on; past 255 the cast would start again at 0.
std::vector<unsigned char> counting_bytes(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

// Uses a new hasher for each call, so no state carries over. The default keys are zero, which the
// one-three tests rely on.
template <class Hasher>
std::uint64_t hash(const std::vector<unsigned char>& bytes, std::uint64_t k0 = 0,
                   std::uint64_t k1 = 0) {
    Hasher hasher(k0, k1);
    hasher.write(bytes);
    return hasher.finish();
}

// The rounds share one core; its correctness is shown with the published vectors of the
// two-four variant (key 00..0f, message 00..n-1), then the one-three variant with the all-zero key
// against values computed by an independent implementation.
TEST(SipHash, TwoFourMatchesPublishedVectors) {
    // The key bytes 00 to 0f read as two little-endian words: bytes 00 to 07 make
    // 0x0706050403020100.
    const std::uint64_t k0 = 0x0706050403020100ULL;
    const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
    // SipHash works on blocks of 8 bytes. Length 0 has no full block, 15 has one and 7 bytes left
    // over, and 63 has seven and 7 left over.
    EXPECT_EQ(hash<runner::SipHasher24>(counting_bytes(0), k0, k1), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(hash<runner::SipHasher24>(counting_bytes(1), k0, k1), 0x74f839c593dc67fdULL);
    EXPECT_EQ(hash<runner::SipHasher24>(counting_bytes(15), k0, k1), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(hash<runner::SipHasher24>(counting_bytes(63), k0, k1), 0x958a324ceb064572ULL);
}

TEST(SipHash, OneThreeWithZeroKeyMatchesReferenceValues) {
    // Lengths 8 and 16 end exactly on a block, with no bytes left over. The run of 0xff bytes
    // would give another hash if a byte were sign-extended while being packed into a word.
    const struct {
        std::vector<unsigned char> bytes;
        std::uint64_t expected;
    } cases[] = {
        {{'a'}, 0x407448d2b89b1813ULL},
        {{'a', 'b', 'c'}, 0xc03bc3a0042630f2ULL},
        {counting_bytes(8), 0xead411e67ebe2eeaULL},
        {counting_bytes(15), 0xf30eb725bb91c9eaULL},
        {counting_bytes(16), 0x8972188433a5c5b7ULL},
        {counting_bytes(63), 0x385d3e39e5f37359ULL},
        {{0xff, 0xff, 0xff, 0xff, 0xff}, 0x3c2c325a5b82f7a4ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hash<runner::SipHasher13>(c.bytes), c.expected) << c.bytes.size();
    }
}

// The cuts fall inside the 8-byte blocks: after 3 bytes, then after 14, then the other 26, so a
// part-filled block has to be carried from one write to the next. write_u64 must feed the low byte
// first, since 0x0706050403020100 has to hash like the bytes 00 to 07.
TEST(SipHash, StreamedPiecesHashLikeOneBlock) {
    const auto bytes = counting_bytes(40);
    runner::SipHasher13 pieces;
    pieces.write(std::span(bytes).subspan(0, 3));
    pieces.write(std::span(bytes).subspan(3, 11));
    pieces.write(std::span(bytes).subspan(14));
    EXPECT_EQ(pieces.finish(), hash<runner::SipHasher13>(bytes));
    runner::SipHasher13 number;
    number.write_u64(0x0706050403020100ULL);
    EXPECT_EQ(number.finish(), hash<runner::SipHasher13>(counting_bytes(8)));
}

// Returns strings of its own, which stay valid after the descriptors and `names` are gone.
std::vector<std::string> shuffled(std::vector<std::string> names, std::uint64_t seed) {
    std::vector<runner::TestDescriptor> tests(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) tests[i].name = names[i];
    runner::shuffle_tests(tests, seed);
    std::vector<std::string> result;
    for (const auto& test : tests) result.emplace_back(test.name);
    return result;
}

// Orders computed by an independent implementation of the same byte feed.
TEST(Shuffle, FixedSeedsGiveFixedOrders) {
    const std::vector<std::string> names = {"alpha", "bravo",   "charlie", "delta",
                                            "echo",  "foxtrot", "golf"};
    EXPECT_EQ(shuffled(names, 0), (std::vector<std::string>{"charlie", "alpha", "bravo", "foxtrot",
                                                            "golf", "echo", "delta"}));
    EXPECT_EQ(shuffled(names, 42), (std::vector<std::string>{"foxtrot", "golf", "delta", "alpha",
                                                             "charlie", "bravo", "echo"}));
    EXPECT_EQ(shuffled(names, UINT64_MAX),
              (std::vector<std::string>{"charlie", "foxtrot", "alpha", "golf", "echo", "bravo",
                                        "delta"}));
    // Another selection under the same seed is another order, not a sub-order.
    EXPECT_EQ(shuffled({"bravo", "charlie", "delta", "echo", "foxtrot", "golf"}, 42),
              (std::vector<std::string>{"bravo", "golf", "echo", "delta", "foxtrot", "charlie"}));
    // Lists of one and of none must come through unchanged.
    EXPECT_EQ(shuffled({"only"}, 42), std::vector<std::string>{"only"});
    EXPECT_EQ(shuffled({}, 42), std::vector<std::string>{});
}

TEST(Shuffle, SeedComesFromTheOptionThenTheClock) {
    using namespace std::chrono;
    // The time is a parameter, so the expected seed is exact: the nanoseconds since 1970.
    const system_clock::time_point now{nanoseconds(1'700'000'000'123'456'789LL)};
    runner::ExecutionSettings execution;
    EXPECT_EQ(runner::shuffle_seed(execution, now), std::nullopt);
    execution.shuffle = true;
    EXPECT_EQ(runner::shuffle_seed(execution, now), 1'700'000'000'123'456'789ULL);
    // An explicit seed beats the clock, though `shuffle` is still on.
    execution.shuffle_seed = 7;
    EXPECT_EQ(runner::shuffle_seed(execution, now), 7u);
    execution.shuffle = false;
    EXPECT_EQ(runner::shuffle_seed(execution, now), 7u) << "a seed shuffles without --shuffle";
}

// Death tests match with POSIX regular expressions, or with GoogleTest's simple ones on Windows.
#if GTEST_USES_SIMPLE_RE
const std::string NUMBER = "\\d+";
#else
const std::string NUMBER = "[0-9]+";
#endif

TEST(ShuffleDeathTest, ClockBefore1970StopsTheRunner) {
    // This style runs the test program afresh for the child instead of going on from a fork, which
    // is the safer way when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    runner::ExecutionSettings execution;
    execution.shuffle = true;
    const std::chrono::system_clock::time_point before{std::chrono::seconds(-5)};
    // shuffle_seed ends the process, so it runs in a child, whose exit code and standard error are
    // matched. Five seconds before 1970 is a negative time, which cannot become an unsigned seed.
    EXPECT_EXIT(runner::shuffle_seed(execution, before), testing::ExitedWithCode(101),
                "panicked at " + selftest::path_pattern("runner/shuffle.cpp") + ":" + NUMBER + ":" +
                    NUMBER + ":\nFailed to get system time");
}

}  // namespace

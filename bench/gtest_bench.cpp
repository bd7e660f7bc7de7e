// The synthetic suites of suite_bench.cpp written for GoogleTest: BENCH_SUITE=trivial gives
// 10,000 tests that pass at once, BENCH_SUITE=sleep 1,000 tests that each sleep a millisecond.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

class Trivial : public testing::Test {
  public:
    void TestBody() override {}
};

class Sleeps : public testing::Test {
  public:
    void TestBody() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const char* suite = std::getenv("BENCH_SUITE");
    // An unset variable, or any text other than exactly "sleep", selects the trivial suite of
    // 10,000.
    const bool sleeping = suite != nullptr && std::strcmp(suite, "sleep") == 0;
    const int count = sleeping ? 1000 : 10000;
    // Registration has to end before RUN_ALL_TESTS, which runs what is registered by then. The
    // name buffer can be reused on each turn because GoogleTest keeps its own copy; i = 42 gives
    // "bench_test_00042".
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bench_test_%05d", i);
        if (sleeping) {
            // GoogleTest calls the factory when the test is due to run and deletes the object
            // afterwards.
            testing::RegisterTest("Bench", name, nullptr, nullptr, __FILE__, __LINE__,
                                  []() -> testing::Test* { return new Sleeps; });
        } else {
            testing::RegisterTest("Bench", name, nullptr, nullptr, __FILE__, __LINE__,
                                  []() -> testing::Test* { return new Trivial; });
        }
    }
    return RUN_ALL_TESTS();
}

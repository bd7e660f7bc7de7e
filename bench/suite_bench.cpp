// Synthetic suites for timing the runner: BENCH_SUITE=trivial gives 10,000 tests that pass at
// once, BENCH_SUITE=sleep 1,000 tests that each sleep a millisecond.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "runner/entry.h"

namespace {

runner::TestResult trivial() { return runner::TestResult::success(); }

// The sleep lasts at least a millisecond, so 1,000 of these take a second or more on one thread.
runner::TestResult sleeps() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return runner::TestResult::success();
}

}  // namespace

int main(int argc, char** argv) {
    // Only the exact text "sleep" picks the sleeping suite; an unset variable counts as "trivial".
    const bool sleeping = platform::env_text("BENCH_SUITE").value_or("trivial") == "sleep";
    const std::size_t count = sleeping ? 1000 : 10000;
    std::vector<std::string> names;
    names.reserve(count);
    std::vector<runner::TestDescriptor> registry(count);
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bench_test_%05zu", i);
        names.emplace_back(name);
    }
    // The descriptors are filled only once names is complete, so a descriptor that refers to its
    // string instead of copying it cannot be left dangling by a growing vector.
    for (std::size_t i = 0; i < count; ++i) {
        registry[i].name = names[i];
        registry[i].test_type = runner::TestType::integration;
        registry[i].test_fn.test = sleeping ? sleeps : trivial;
    }
    runner::run_tests(registry, argc, argv);
    return 0;
}

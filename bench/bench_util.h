// Timing helpers for the benchmarks, and the thread starter their child runs use.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/thread.h"

namespace bench {

inline double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts a helper thread of platform::run_child with the platform's default stack; a thread
// that cannot be started ends the benchmark.
inline platform::Thread start_thread(std::string name, std::function<void()> body) {
    return platform::spawn_thread(std::move(name), 0, std::move(body)).value();
}

}  // namespace bench

// What a benchmark function receives: it hands the code to measure to iter().
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "runner/report/events.h"

namespace runner {

// Keeps the compiler from discarding a value that is computed only to be measured.
template <class T>
inline void keep_value(T& value) {
    asm volatile("" : : "r"(&value) : "memory");
}

class Bencher {
  public:
    // once: the benchmark runs as an ordinary test, its code once; measure: the code is timed.
    enum class Mode { once, measure };

    explicit Bencher(Mode mode) : mode_(mode) {}

    // Runs `code` once, or, when measuring, in calibrated batches: the batch size grows until a
    // batch lasts about a millisecond, then a series of batches gives the samples.
    template <class F>
    void iter(F&& code) {
        if (mode_ == Mode::once) {
            run_batch(code, 1);
            return;
        }
        measure([&](std::uint64_t n) { return run_batch(code, n); });
    }

    // The bytes one iteration processes, for the throughput figure.
    void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }

    // The measurement of the last iter() call in measure mode; zeros when iter() was not called.
    BenchSummary summary() const;

  private:
    template <class F>
    static std::chrono::nanoseconds run_batch(F& code, std::uint64_t n) {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < n; ++i) {
            if constexpr (std::is_void_v<decltype(code())>) {
                code();
                asm volatile("" : : : "memory");
            } else {
                auto value = code();
                keep_value(value);
            }
        }
        return std::chrono::steady_clock::now() - start;
    }

    template <class Batch>
    void measure(Batch batch) {
        std::uint64_t n = 1;
        std::chrono::nanoseconds elapsed = batch(n);
        while (elapsed < CALIBRATION_TARGET && n < (std::uint64_t{1} << 40)) {
            n *= 2;
            elapsed = batch(n);
        }
        samples_.clear();
        const std::size_t count = sample_count(elapsed);
        for (std::size_t i = 0; i < count; ++i) {
            samples_.push_back(static_cast<double>(batch(n).count()) / static_cast<double>(n));
        }
    }

    static std::size_t sample_count(std::chrono::nanoseconds batch_time);

    static constexpr std::chrono::nanoseconds CALIBRATION_TARGET = std::chrono::milliseconds(1);

    Mode mode_;
    std::uint64_t bytes_ = 0;
    std::vector<double> samples_;  // nanoseconds per iteration
};

}  // namespace runner

#include "runner/bencher.h"

#include <algorithm>

namespace runner {

std::size_t Bencher::sample_count(std::chrono::nanoseconds batch_time) {
    // About a second of samples at most, but never fewer than five nor more than fifty.
    const auto per_second =
        std::chrono::seconds(1) / std::max(batch_time, std::chrono::nanoseconds(1));
    return static_cast<std::size_t>(std::clamp<std::int64_t>(per_second, 5, 50));
}

BenchSummary Bencher::summary() const {
    BenchSummary summary;
    if (samples_.empty()) return summary;
    std::vector<double> sorted = samples_;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    summary.median_ns = sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
    summary.deviation_ns = sorted.back() - sorted.front();
    for (const double sample : sorted) summary.total_ns += sample;
    if (bytes_ != 0 && summary.median_ns > 0) {
        // bytes per nanosecond times 1000 is megabytes (10^6) per second.
        summary.mb_per_second =
            static_cast<std::uint64_t>(static_cast<double>(bytes_) * 1000.0 / summary.median_ns);
    }
    return summary;
}

}  // namespace runner

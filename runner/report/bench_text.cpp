#include "runner/report/bench_text.h"

#include <cmath>

#include "runner/report/decimal.h"

namespace runner {

namespace {

std::string zero_filled(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

}  // namespace

std::string group_thousands(double value) {
    if (!std::isfinite(value) || value < 0) value = 0;
    // Rounded once, as a whole, so that a carry out of the decimals or a group reaches the
    // groups above it; then the digits before the point are split into groups.
    const std::string text = fixed_decimal(value, 2);
    const std::size_t point = text.find('.');
    const std::string digits = text.substr(0, point);
    const std::string decimals = text.substr(point);
    // Units, thousands and millions take three digits each; billions take what is left.
    std::string groups[4];
    std::size_t end = digits.size();
    for (int k = 3; k > 0 && end > 0; --k) {
        const std::size_t start = end >= 3 ? end - 3 : 0;
        groups[k] = digits.substr(start, end - start);
        end = start;
    }
    groups[0] = digits.substr(0, end);
    std::string out;
    for (int k = 0; k < 3; ++k) {
        const std::size_t first = groups[k].find_first_not_of('0');
        if (out.empty() && first == std::string::npos) continue;
        out += (out.empty() ? groups[k].substr(first) : zero_filled(groups[k], 3)) + ",";
    }
    if (out.empty()) {
        const std::size_t first = groups[3].find_first_not_of('0');
        return (first == std::string::npos ? "0" : groups[3].substr(first)) + decimals;
    }
    return out + zero_filled(groups[3], 3) + decimals;
}

std::string bench_summary_text(const BenchSummary& bench) {
    std::string median = group_thousands(bench.median_ns);
    if (median.size() < 14) median.insert(0, 14 - median.size(), ' ');
    std::string out = median + " ns/iter (+/- " + group_thousands(bench.deviation_ns) + ")";
    if (bench.mb_per_second != 0) out += " = " + std::to_string(bench.mb_per_second) + " MB/s";
    return out;
}

}  // namespace runner

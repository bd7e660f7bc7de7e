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
    std::string out;
    bool higher_group_written = false;
    for (const double base : {1e9, 1e6, 1e3, 1.0}) {
        const bool units = base == 1.0;
        if (units || higher_group_written || value / base >= 1.0) {
            if (units) {
                const std::string text = fixed_decimal(value, 2);
                out += higher_group_written ? zero_filled(text, 6) : text;
            } else {
                const std::string text = fixed_decimal(std::floor(value / base), 0);
                out += higher_group_written ? zero_filled(text, 3) : text;
                out += ',';
            }
            higher_group_written = true;
        }
        value = std::fmod(value, base);
    }
    return out;
}

std::string bench_summary_text(const BenchSummary& bench) {
    std::string median = group_thousands(bench.median_ns);
    if (median.size() < 14) median.insert(0, 14 - median.size(), ' ');
    std::string out = median + " ns/iter (+/- " + group_thousands(bench.deviation_ns) + ")";
    if (bench.mb_per_second != 0) out += " = " + std::to_string(bench.mb_per_second) + " MB/s";
    return out;
}

}  // namespace runner

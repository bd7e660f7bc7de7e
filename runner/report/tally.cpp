/*
 * Sorts finished tests into counts and into the lists that the end of a run prints, and measures
 * the time between the first event and finish(). Each event method calls begin() itself, so
 * callers need no separate start. The total is what set_total() was told and is not derived from
 * the recorded tests.
 */
#include "runner/report/tally.h"

namespace runner {

RunTally::RunTally(ReportClock clock, bool keep_successes)
    : clock_(std::move(clock)), keep_successes_(keep_successes) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

void RunTally::begin() {
    // Later events leave the first start time as it is.
    if (!start_) start_ = clock_();
}

void RunTally::set_filtered_out(std::uint64_t count) {
    begin();
    counts_.filtered_out = count;
}

void RunTally::set_total(std::uint64_t count) {
    begin();
    counts_.total = count;
}

void RunTally::record(const FinishedTest& test) {
    begin();
    // Returning before the entry is built spares a copy of the name and output for each passing
    // test.
    if (test.outcome.kind == OutcomeKind::ok && !keep_successes_) {
        ++counts_.passed;
        return;
    }
    SectionEntry entry{std::string(test.desc.name), test.captured, std::nullopt};
    if (test.desc.ignore_message) entry.ignore_message = std::string(*test.desc.ignore_message);
    switch (test.outcome.kind) {
        case OutcomeKind::ok:
            ++counts_.passed;
            successes_.push_back(std::move(entry));
            break;
        case OutcomeKind::failed:
            ++counts_.failed;
            failures_.push_back(std::move(entry));
            break;
        case OutcomeKind::failed_with_message:
            ++counts_.failed;
            // The note is appended directly to the captured bytes, with no line feed put between
            // them.
            entry.output += "note: " + test.outcome.message;
            failures_.push_back(std::move(entry));
            break;
        case OutcomeKind::time_limit_exceeded:
            ++counts_.failed;
            time_limit_failures_.push_back(std::move(entry));
            break;
        case OutcomeKind::ignored:
            ++counts_.ignored;
            ignored_.push_back(std::move(entry));
            break;
        case OutcomeKind::benchmarked:
            // A benchmark is only counted; its entry is dropped.
            ++counts_.measured;
            break;
    }
}

std::chrono::nanoseconds RunTally::finish() {
    // Guarantees that start_ holds a value before it is read; without an earlier event the result
    // is close to zero.
    begin();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_() - *start_);
}

std::string_view kind_word(const TestDescriptor& desc) {
    return desc.test_fn.is_bench() ? "benchmark" : "test";
}

void ListTally::record(const TestDescriptor& desc) {
    if (desc.test_fn.is_bench()) {
        ++counts_.benchmarks;
    } else {
        ++counts_.tests;
    }
    if (desc.ignore) ++counts_.ignored;
}

}  // namespace runner

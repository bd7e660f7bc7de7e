/*
 * Turns the events of a run or a listing into tally updates followed by a call to a write hook.
 * The order matters because a hook may read the tally for the very event it is writing. The
 * default hooks succeed without writing, and a hook's error goes back to the caller while the
 * tally keeps what it recorded.
 */
#include "runner/report/report_base.h"

#include <utility>

namespace runner {

ReportBase::ReportBase(ReportClock clock, bool keep_successes)
    : tally_(std::move(clock), keep_successes) {}

platform::Expected<void> ReportBase::tests_filtered_out(std::uint64_t count) {
    tally_.set_filtered_out(count);
    return {};
}

platform::Expected<void> ReportBase::run_started(std::uint64_t count,
                                                 std::optional<std::uint64_t> shuffle_seed) {
    tally_.set_total(count);
    return write_run_start(count, shuffle_seed);
}

platform::Expected<void> ReportBase::test_started(const TestDescriptor&) { return {}; }

platform::Expected<void> ReportBase::test_still_running(const TestDescriptor&) { return {}; }

platform::Expected<void> ReportBase::test_finished(const FinishedTest& test) {
    tally_.record(test);
    return write_result(test);
}

platform::Expected<bool> ReportBase::run_finished() {
    // A failed write comes back as an error, not as false, so the caller can tell lost output from
    // a run with failed tests.
    if (auto status = write_run_end(); !status) return platform::Unexpected(status.error());
    return tally_.succeeded();
}

platform::Expected<void> ReportBase::write_run_start(std::uint64_t, std::optional<std::uint64_t>) {
    return {};
}

platform::Expected<void> ReportBase::write_result(const FinishedTest&) { return {}; }

platform::Expected<void> ReportBase::write_run_end() { return {}; }

platform::Expected<void> ListingBase::listing_started() { return {}; }

platform::Expected<void> ListingBase::test_listed(const TestDescriptor& desc) {
    tally_.record(desc);
    return write_listed(desc);
}

platform::Expected<void> ListingBase::listing_finished() { return {}; }

platform::Expected<void> ListingBase::write_listed(const TestDescriptor&) { return {}; }

}  // namespace runner

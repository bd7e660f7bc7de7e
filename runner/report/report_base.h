// What every format's report and listing start from: an event does nothing unless the format
// writes something for it, and the tally of the run or the listing is kept here, once, before the
// format hears of the event. A format overrides only what it writes.
#pragma once

#include <cstdint>
#include <optional>

#include "runner/report/report.h"
#include "runner/report/tally.h"

namespace runner {

// A streaming format writes in the hooks as the events come; an accumulating one keeps what the
// hooks give it and writes it in write_run_end. The tally of every event is kept before the hook.
class ReportBase : public Report {
  public:
    // The run's execution time is measured with `clock`; `keep_successes` as for RunTally.
    explicit ReportBase(ReportClock clock, bool keep_successes = false);

    platform::Expected<void> tests_filtered_out(std::uint64_t count) final;
    platform::Expected<void> run_started(std::uint64_t count,
                                         std::optional<std::uint64_t> shuffle_seed) final;
    platform::Expected<void> test_started(const TestDescriptor& desc) override;
    platform::Expected<void> test_still_running(const TestDescriptor& desc) override;
    platform::Expected<void> test_finished(const FinishedTest& test) final;
    // Writes the end of the run; true when no test failed.
    platform::Expected<bool> run_finished() final;

  protected:
    // What the format writes when the run starts, for each finished test (already in the tally)
    // and at the end of the run; nothing unless it overrides them.
    virtual platform::Expected<void> write_run_start(std::uint64_t count,
                                                     std::optional<std::uint64_t> shuffle_seed);
    virtual platform::Expected<void> write_result(const FinishedTest& test);
    virtual platform::Expected<void> write_run_end();

    RunTally& tally() { return tally_; }
    const RunTally& tally() const { return tally_; }

  private:
    RunTally tally_;
};

// The same for a listing: the counts are kept before the format hears of each listed test.
class ListingBase : public ListingReport {
  public:
    platform::Expected<void> listing_started() override;
    platform::Expected<void> test_listed(const TestDescriptor& desc) final;
    platform::Expected<void> listing_finished() override;

  protected:
    // What the format writes for a listed test (already counted); nothing unless it overrides it.
    virtual platform::Expected<void> write_listed(const TestDescriptor& desc);

    const ListTally& tally() const { return tally_; }

  private:
    ListTally tally_;
};

}  // namespace runner

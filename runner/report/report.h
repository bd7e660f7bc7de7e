// The interfaces of every report format: one for the events of a run, one for those of a
// listing; the runner never knows which format it talks to.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/io_error.h"
#include "runner/report/events.h"

namespace runner {

// One operation per event, called on the coordinating thread in event order. Every operation
// completes its writes or returns the first write error, which ends the run.
class Report {
public:
    virtual ~Report() = default;

    virtual platform::Expected<void> tests_filtered_out(std::uint64_t count) = 0;
    virtual platform::Expected<void> run_started(std::uint64_t count,
                                         std::optional<std::uint64_t> shuffle_seed) = 0;
    virtual platform::Expected<void> test_started(const TestDescriptor& desc) = 0;
    virtual platform::Expected<void> test_still_running(const TestDescriptor& desc) = 0;
    virtual platform::Expected<void> test_finished(const FinishedTest& test) = 0;
    // Writes the end of the run; true when no test failed.
    virtual platform::Expected<bool> run_finished() = 0;
};

// The same for a listing, which names the selected tests without running them.
class ListingReport {
  public:
    virtual ~ListingReport() = default;

    virtual platform::Expected<void> listing_started() = 0;
    virtual platform::Expected<void> test_listed(const TestDescriptor& desc) = 0;
    virtual platform::Expected<void> listing_finished() = 0;
};

}  // namespace runner

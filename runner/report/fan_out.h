// Sending every event to several reports at once: the format shown, the log file, the kept JUnit
// document.
#pragma once

#include <memory>
#include <vector>

#include "runner/report/report.h"

namespace runner {

// Each report gets every event in the order given, also when one before it failed on that event,
// so that none of them misses what the others were told. An event's result is the first error in
// that order; the end of a run is a success only when every report's is, and passed only when
// every report says so.
std::unique_ptr<Report> fan_out(std::vector<std::unique_ptr<Report>> reports);
std::unique_ptr<ListingReport> fan_out(std::vector<std::unique_ptr<ListingReport>> listings);

}  // namespace runner

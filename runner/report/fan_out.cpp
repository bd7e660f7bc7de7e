/*
 * Makes several reports or listings look like one, so that the caller sends each event once. Every
 * method wraps its call in a lambda and passes it to send_to_each, which runs it on each target in
 * turn and keeps the first error. The end of a run also has a verdict to combine, which
 * run_finished gathers beside the errors. The wrappers own their targets, and the vector's order
 * decides both who hears an event first and whose error is returned.
 */
#include "runner/report/fan_out.h"

namespace runner {

namespace {

// Hands `event` to each of `targets`, in order; the first error, if any.
template <class Target, class Event>
platform::Expected<void> send_to_each(const std::vector<std::unique_ptr<Target>>& targets,
                                      Event event) {
    platform::Expected<void> result;
    for (const auto& target : targets) {
        auto status = event(*target);
        // A later error does not replace an earlier one, and the loop goes on either way: if the
        // second and third of three targets fail, all three are called and the second's error is
        // returned.
        if (!status && result) result = std::move(status);
    }
    return result;
}

class FanOutReport final : public Report {
  public:
    explicit FanOutReport(std::vector<std::unique_ptr<Report>> reports)
        : reports_(std::move(reports)) {}

    platform::Expected<void> tests_filtered_out(std::uint64_t count) override {
        return send_to_each(reports_, [&](Report& r) { return r.tests_filtered_out(count); });
    }
    platform::Expected<void> run_started(std::uint64_t count,
                                         std::optional<std::uint64_t> shuffle_seed) override {
        return send_to_each(reports_,
                            [&](Report& r) { return r.run_started(count, shuffle_seed); });
    }
    platform::Expected<void> test_started(const TestDescriptor& desc) override {
        return send_to_each(reports_, [&](Report& r) { return r.test_started(desc); });
    }
    platform::Expected<void> test_still_running(const TestDescriptor& desc) override {
        return send_to_each(reports_, [&](Report& r) { return r.test_still_running(desc); });
    }
    platform::Expected<void> test_finished(const FinishedTest& test) override {
        return send_to_each(reports_, [&](Report& r) { return r.test_finished(test); });
    }
    platform::Expected<bool> run_finished() override {
        // Starts as true and can only turn false, so one failed verdict settles the result: true,
        // false, true gives false.
        bool passed = true;
        // The lambda splits each result in two: an error goes to send_to_each as a status, while a
        // verdict goes into passed through the reference. A run that failed its tests is therefore
        // no error, and the reports after it are still finished.
        auto status = send_to_each(reports_, [&](Report& r) -> platform::Expected<void> {
            auto verdict = r.run_finished();
            if (!verdict) return platform::Unexpected(verdict.error());
            passed = passed && verdict.value();
            return {};
        });
        // An error outranks the verdicts, which are then dropped.
        if (!status) return platform::Unexpected(status.error());
        return passed;
    }

  private:
    std::vector<std::unique_ptr<Report>> reports_;
};

class FanOutListing final : public ListingReport {
  public:
    explicit FanOutListing(std::vector<std::unique_ptr<ListingReport>> listings)
        : listings_(std::move(listings)) {}

    platform::Expected<void> listing_started() override {
        return send_to_each(listings_, [](ListingReport& l) { return l.listing_started(); });
    }
    platform::Expected<void> test_listed(const TestDescriptor& desc) override {
        return send_to_each(listings_, [&](ListingReport& l) { return l.test_listed(desc); });
    }
    platform::Expected<void> listing_finished() override {
        return send_to_each(listings_, [](ListingReport& l) { return l.listing_finished(); });
    }

  private:
    std::vector<std::unique_ptr<ListingReport>> listings_;
};

}  // namespace

std::unique_ptr<Report> fan_out(std::vector<std::unique_ptr<Report>> reports) {
    return std::make_unique<FanOutReport>(std::move(reports));
}

std::unique_ptr<ListingReport> fan_out(std::vector<std::unique_ptr<ListingReport>> listings) {
    return std::make_unique<FanOutListing>(std::move(listings));
}

}  // namespace runner

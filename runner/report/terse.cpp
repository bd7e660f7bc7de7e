// The compact console format: one character per passing or ignored test, a progress count every
// 87 characters, failures on lines of their own.
#include "runner/report/bench_text.h"
#include "runner/report/console.h"
#include "runner/report/format_table.h"

namespace runner {

namespace {

// A line of short results ends after this many characters.
constexpr std::uint64_t RESULTS_PER_LINE = 87;

class TerseReport final : public ConsoleReport {
  public:
    using ConsoleReport::ConsoleReport;

    platform::Expected<void> test_started(const TestDescriptor& desc) override {
        // With one thread a benchmark's name goes out before it runs and its result completes the
        // line. With several threads other results could come in between, so write_result writes
        // the name together with the result.
        if (!settings_.several_threads && desc.test_fn.is_bench())
            return out_.write(name_piece(desc, settings_.name_width));
        return {};
    }

  private:
    platform::Expected<void> write_result(const FinishedTest& test) override {
        switch (test.outcome.kind) {
            case OutcomeKind::ok:
                return write_short_result(".", Colour::green);
            case OutcomeKind::ignored:
                return write_short_result("i", Colour::yellow);
            case OutcomeKind::failed:
            case OutcomeKind::failed_with_message:
            case OutcomeKind::time_limit_exceeded: {
                // A partly filled line is closed first, so that the failure starts at the left
                // edge. The failure is not counted yet: five passes out of ten tests and then a
                // failure give " 5/10" after the dots, and count_ becomes 6 afterwards.
                if (column_ != 0) {
                    if (auto status = write_progress(); !status) return status;
                }
                ++count_;
                if (auto status = out_.write(std::string(test.desc.name) + " --- "); !status)
                    return status;
                if (auto status = out_.write_coloured("FAILED", Colour::red); !status)
                    return status;
                return out_.write("\n");
            }
            case OutcomeKind::benchmarked: {
                if (settings_.several_threads) {
                    if (auto status = out_.write(name_piece(test.desc, settings_.name_width));
                        !status)
                        return status;
                }
                if (auto status = out_.write_coloured("bench", Colour::cyan); !status)
                    return status;
                return out_.write(": " + bench_summary_text(test.outcome.bench) + "\n");
            }
        }
        return {};
    }

    platform::Expected<void> write_run_end() override {
        if (settings_.show_output) {
            if (auto status = write_section("successes", tally().successes()); !status)
                return status;
        }
        // Time-limit failures have no section of their own here, so the failures headers are
        // written whenever something failed, even over an empty list.
        if (!tally().succeeded()) {
            if (auto status = write_section("failures", tally().failures()); !status) return status;
        }
        if (auto status = write_summary(); !status) return status;
        const auto& ignored = tally().ignored();
        // The message is shown only when the run's single test was ignored with one. The size is
        // checked before front(), which must not be called on an empty list.
        if (tally().counts().total == 1 && ignored.size() == 1 && ignored.front().ignore_message) {
            return out_.write("test: " + ignored.front().name +
                              ", ignore_message: " + *ignored.front().ignore_message + "\n\n");
        }
        return {};
    }

    platform::Expected<void> write_short_result(std::string_view result, Colour colour) {
        if (auto status = out_.write_coloured(result, colour); !status) return status;
        ++count_;
        ++column_;
        // The remainder first equals 87 when column_ does, and write_progress then sets column_
        // back to 0. With 200 passing tests, counts follow the 87th and the 174th character, and
        // the last 26 characters get none here.
        if (column_ % (RESULTS_PER_LINE + 1) == RESULTS_PER_LINE) return write_progress();
        return {};
    }

    platform::Expected<void> write_progress() {
        // The column restarts even when the write below fails; count_ keeps growing over the whole
        // run.
        column_ = 0;
        return out_.write(" " + std::to_string(count_) + "/" +
                          std::to_string(tally().counts().total) + "\n");
    }

    // Passing, ignored and failed results so far, advanced before a full line's progress is
    // written so that the count includes the latest character.
    std::uint64_t count_ = 0;
    // Characters on the unfinished line; 0 means that a failure has no line to close.
    std::uint64_t column_ = 0;
};

}  // namespace

std::unique_ptr<Report> make_terse_report(std::unique_ptr<term::ColourChannel> channel,
                                          ConsoleSettings settings, ReportClock clock) {
    return std::make_unique<TerseReport>(std::move(channel), std::move(settings), std::move(clock));
}

std::unique_ptr<ListingReport> make_terse_listing(std::unique_ptr<ByteSink> out) {
    return make_console_listing(std::move(out), false);
}

}  // namespace runner

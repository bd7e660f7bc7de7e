// The default console format: one line per test, then the sections and the summary.
#include "runner/report/bench_text.h"
#include "runner/report/console.h"
#include "runner/report/format_table.h"

namespace runner {

namespace {

// Prints a test's line in parts. With one thread the name goes out when the test starts and the
// result word follows when it ends; with several threads both are written at the end. The name is
// formatted with the same name_width either way.
class PrettyReport final : public ConsoleReport {
  public:
    using ConsoleReport::ConsoleReport;

    platform::Expected<void> test_started(const TestDescriptor& desc) override {
        // With several threads another test's result could land between this name and its word, so
        // the name waits for write_result.
        if (settings_.several_threads) return {};
        return out_.write(name_piece(desc, settings_.name_width));
    }

  private:
    platform::Expected<void> write_result(const FinishedTest& test) override {
        if (settings_.several_threads) {
            if (auto status = out_.write(name_piece(test.desc, settings_.name_width)); !status)
                return status;
        }
        // The order is fixed: word, time, line feed. The first write that fails ends the line and
        // its error is returned.
        if (auto status = write_result_word(test); !status) return status;
        if (auto status = write_time_suffix(test); !status) return status;
        return out_.write("\n");
    }

    platform::Expected<void> write_run_end() override {
        // Successes come before the failures and are shown in a failed run too, so that the
        // failures end up nearest the summary.
        if (settings_.show_output) {
            if (auto status = write_section("successes", tally().successes()); !status)
                return status;
        }
        // The two failure lists are checked separately, since a run may have failed through just
        // one of them and the other would print an empty section.
        if (!tally().succeeded()) {
            if (!tally().failures().empty()) {
                if (auto status = write_section("failures", tally().failures()); !status)
                    return status;
            }
            if (!tally().time_limit_failures().empty()) {
                auto status =
                    write_section("failures (time limit exceeded)", tally().time_limit_failures());
                if (!status) return status;
            }
        }
        // Reached in passed and failed runs alike, unless a section could not be written.
        return write_summary();
    }

    platform::Expected<void> write_result_word(const FinishedTest& test) {
        switch (test.outcome.kind) {
            case OutcomeKind::ok:
                return out_.write_coloured("ok", Colour::green);
            case OutcomeKind::failed:
            case OutcomeKind::failed_with_message:
                return out_.write_coloured("FAILED", Colour::red);
            case OutcomeKind::ignored:
                // The message is part of the coloured text, not a plain suffix.
                if (test.desc.ignore_message)
                    return out_.write_coloured("ignored, " + std::string(*test.desc.ignore_message),
                                               Colour::yellow);
                return out_.write_coloured("ignored", Colour::yellow);
            case OutcomeKind::time_limit_exceeded:
                return out_.write_coloured("FAILED (time limit exceeded)", Colour::red);
            case OutcomeKind::benchmarked:
                // Only the word "bench" is coloured; the figures after it are a second, plain
                // write.
                if (auto status = out_.write_coloured("bench", Colour::cyan); !status)
                    return status;
                return out_.write(": " + bench_summary_text(test.outcome.bench));
        }
        return {};
    }
};

}  // namespace

std::unique_ptr<Report> make_pretty_report(std::unique_ptr<term::ColourChannel> channel,
                                           ConsoleSettings settings, ReportClock clock) {
    return std::make_unique<PrettyReport>(std::move(channel), std::move(settings),
                                          std::move(clock));
}

std::unique_ptr<ListingReport> make_pretty_listing(std::unique_ptr<ByteSink> out) {
    return make_console_listing(std::move(out), true);
}

}  // namespace runner

/*
 * Assembles the object that receives a run's or a listing's events. Both functions open the log
 * file first, then build the report for the chosen format, and wrap it in a fan-out only when
 * there is a second receiver. Sinks, channel and clock are moved out of the setup into the report
 * that uses them, so each can be handed over only once.
 */
#include "runner/report/factory.h"

#include "runner/report/console.h"
#include "runner/report/fan_out.h"
#include "runner/report/format_table.h"
#include "runner/report/log_file.h"
#include "runner/term/description_channel.h"

namespace runner {

namespace {

// The log file of the settings, created or emptied; none when they ask for none.
platform::Expected<std::unique_ptr<ByteSink>> open_log(const ReportSettings& settings) {
    // A null sink inside a successful result means that no log was asked for, which callers must
    // tell apart from an error.
    if (!settings.logfile) return std::unique_ptr<ByteSink>();
    return open_log_file(*settings.logfile);
}

}  // namespace

platform::Expected<std::unique_ptr<Report>> make_report(const ReportSettings& settings,
                                                        const TimingSettings& timing,
                                                        ReportSetup setup) {
    auto log = open_log(settings);
    if (!log) return platform::Unexpected(log.error());

    std::unique_ptr<ByteSink> out = setup.out ? std::move(setup.out) : make_stdout_sink();
    const ReportFormat& format = report_format(settings.format);
    const MachineSettings machine{settings.show_output};
    std::unique_ptr<Report> report;
    // A format with a machine factory gets the plain sink; otherwise the console factory is used
    // and needs a channel.
    if (format.make_machine_report != nullptr) {
        report = format.make_machine_report(std::move(out), machine, std::move(setup.clock));
    } else {
        std::unique_ptr<term::ColourChannel> channel = std::move(setup.channel);
        // The sink is used here only when no channel was given; with a channel, the console report
        // writes to that alone.
        if (!channel) channel = term::make_uncoloured_channel(std::move(out));
        ConsoleSettings console;
        console.colour = settings.colour;
        console.several_threads = settings.several_threads;
        console.notice_interval = timing.notice_interval;
        console.time_colouring = timing.time_options;
        console.name_width = setup.name_width;
        console.show_output = settings.show_output;
        report = format.make_console_report(std::move(channel), std::move(console),
                                            std::move(setup.clock));
    }
    std::vector<std::unique_ptr<Report>> reports;
    reports.push_back(std::move(report));
    if (log.value()) reports.push_back(make_log_report(std::move(log).value()));
    // This copy is added even when the chosen format is junit itself. The setup's clock has
    // already been moved into the main report, so the copy is given an empty one.
    if (setup.junit_copy) {
        reports.push_back(report_format("junit").make_machine_report(
            make_string_sink(std::move(setup.junit_copy)), machine, {}));
    }
    // The element is a move-only pointer inside the vector, so it has to be moved out explicitly.
    if (reports.size() == 1) return std::move(reports.front());
    return fan_out(std::move(reports));
}

platform::Expected<std::unique_ptr<ListingReport>> make_listing(const ReportSettings& settings,
                                                                std::unique_ptr<ByteSink> out) {
    auto log = open_log(settings);
    if (!log) return platform::Unexpected(log.error());
    if (!out) out = make_stdout_sink();
    std::unique_ptr<ListingReport> listing =
        report_format(settings.format).make_listing(std::move(out));
    // The log was opened before the listing was built, but its null check comes here, where a lone
    // listing can be returned without a fan-out.
    if (!log.value()) return listing;
    std::vector<std::unique_ptr<ListingReport>> listings;
    listings.push_back(std::move(listing));
    listings.push_back(make_log_listing(std::move(log).value()));
    return fan_out(std::move(listings));
}

}  // namespace runner

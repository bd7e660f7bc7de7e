#include "runner/report/factory.h"

#include "runner/report/formats.h"
#include "runner/term/description_channel.h"

namespace runner {

platform::Expected<std::unique_ptr<Report>> make_report(const ReportSettings& settings,
                                                        ReportSetup setup) {
    std::unique_ptr<ByteSink> log;
    if (settings.logfile) {
        auto opened = open_log_file(*settings.logfile);
        if (!opened) return platform::Unexpected(opened.error());
        log = std::move(opened).value();
    }

    std::unique_ptr<ByteSink> out = setup.out ? std::move(setup.out) : make_stdout_sink();
    std::unique_ptr<Report> report;
    const MachineSettings machine{settings.show_output};
    if (settings.format == OutputFormat::json) {
        report = make_json_report(std::move(out), machine, std::move(setup.clock));
    } else if (settings.format == OutputFormat::junit && !setup.listing) {
        report = make_junit_report(std::move(out), machine, std::move(setup.clock));
    } else {
        std::unique_ptr<term::ColourChannel> channel = std::move(setup.channel);
        if (!channel) channel = term::make_uncoloured_channel(std::move(out));
        // A listing never colours, counts threads or colours times; a JUnit listing is pretty.
        ConsoleSettings console;
        console.name_width = setup.name_width;
        console.show_output = settings.show_output;
        if (!setup.listing) {
            console.colour = settings.colour;
            console.several_threads = settings.several_threads;
            console.notice_interval = settings.notice_interval;
            console.time_colouring = settings.time_options;
        }
        if (settings.format == OutputFormat::terse) {
            report =
                make_terse_report(std::move(channel), std::move(console), std::move(setup.clock));
        } else {
            report =
                make_pretty_report(std::move(channel), std::move(console), std::move(setup.clock));
        }
    }
    if (log) report = make_logged_report(std::move(report), std::move(log));
    return report;
}

}  // namespace runner

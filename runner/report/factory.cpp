#include "runner/report/factory.h"

#include "runner/report/formats.h"
#include "runner/term/terminal.h"

namespace runner {

bool colour_wanted(const RunOptions& options, bool stdout_is_terminal) {
    switch (options.colour) {
        case ColourMode::never:
            return false;
        case ColourMode::always:
            return true;
        case ColourMode::auto_:
            return !options.no_capture && stdout_is_terminal;
    }
    return false;
}

platform::Expected<std::unique_ptr<Report>> make_report(const Settings& settings,
                                                        ReportSetup setup) {
    const RunOptions& options = settings.options;
    std::unique_ptr<LogSink> log;
    if (options.logfile) {
        auto opened = open_log_file(*options.logfile);
        if (!opened) return platform::Unexpected(opened.error());
        log = std::move(opened).value();
    }

    std::unique_ptr<term::ColourChannel> channel = std::move(setup.channel);
    bool stdout_is_terminal = setup.stdout_is_terminal;
    if (!channel && setup.listing) {
        channel = term::make_uncoloured_stdout_channel();
    } else if (!channel) {
        // The terminal's description is read only when the run colours: it is what a colour
        // costs, and a run that does not colour only writes and flushes.
        stdout_is_terminal = term::stdout_is_terminal();
        const bool machine_format =
            options.format == OutputFormat::json || options.format == OutputFormat::junit;
        channel = !machine_format && colour_wanted(options, stdout_is_terminal)
                      ? term::make_stdout_channel(settings.terminal)
                      : term::make_uncoloured_stdout_channel();
    }

    std::unique_ptr<Report> report;
    const MachineSettings machine{options.show_output};
    if (options.format == OutputFormat::json) {
        report = make_json_report(std::move(channel), machine, std::move(setup.clock));
    } else if (options.format == OutputFormat::junit && !setup.listing) {
        report = make_junit_report(std::move(channel), machine, std::move(setup.clock));
    } else {
        // A listing never colours, counts threads or colours times; a JUnit listing is pretty.
        ConsoleSettings console;
        console.name_width = setup.name_width;
        console.show_output = options.show_output;
        if (!setup.listing) {
            console.colour = colour_wanted(options, stdout_is_terminal);
            console.several_threads = settings.thread_count > 1;
            console.notice_interval = settings.notice_interval;
            console.time_colouring = options.time_options;
        }
        if (options.format == OutputFormat::terse) {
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

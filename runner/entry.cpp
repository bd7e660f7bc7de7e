#include "runner/entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "platform/early_end.h"
#include "platform/fault_report.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/self.h"
#include "platform/stdio.h"
#include "platform/utf8.h"
#include "runner/execution.h"
#include "runner/help.h"
#include "runner/panic.h"
#include "runner/render.h"
#include "runner/report/factory.h"
#include "runner/selection.h"
#include "runner/settings_resolution.h"
#include "runner/term/terminal.h"

namespace runner {

namespace {

void write_stream(std::FILE* stream, std::string_view text) {
    (void)platform::write_standard(stream, text);
    std::fflush(stream);
}

// Ends the process with the failure status. Tests abandoned after a failure may still be
// running: the tools they started are ended and their temporary homes removed, and the process
// ends without running static destructors under them.
[[noreturn]] void exit_failed() { platform::end_process_early(exit_status::FAILURE); }

// Writes "error: {text}" as a line on standard error, after what the report wrote, and ends the
// process with the failure status.
[[noreturn]] void exit_with_error(const std::string& text) {
    std::fflush(stdout);
    write_stream(stderr, "error: " + text + "\n");
    exit_failed();
}

[[noreturn]] void exit_io_error(const platform::IoError& error) {
    exit_with_error("io error when listing tests: " + debug(error));
}

void check_written(const platform::Expected<void>& status) {
    if (!status) exit_io_error(status.error());
}

void list_tests(const Settings& settings, TestRegistry registry) {
    const std::vector<TestDescriptor> selected = select_tests(settings.selection, registry);
    auto listing = make_listing(settings.report);
    if (!listing) exit_io_error(listing.error());
    check_written(listing.value()->listing_started());
    for (const TestDescriptor& desc : selected) check_written(listing.value()->test_listed(desc));
    check_written(listing.value()->listing_finished());
}

std::size_t longest_benchmark_name(TestRegistry registry) {
    std::size_t width = 0;
    for (const TestDescriptor& desc : registry) {
        if (desc.test_fn.is_bench()) width = std::max(width, desc.name.size());
    }
    return width;
}

// true when every test passed.
bool run(const Settings& settings, const EnvLookup& env, TestRegistry registry) {
    ReportSetup setup;
    setup.name_width = longest_benchmark_name(registry);
    // The terminal's description is read only when the run colours: it is what a colour costs,
    // and a run that does not colour only writes and flushes.
    if (settings.report.colour) {
        setup.channel = term::make_stdout_channel(term::terminal_settings_from(env));
    }
    // A test engine may want the run's JUnit document in a file, whatever the format shown.
    const std::optional<std::string>& junit_file = settings.engine_files.junit_file;
    auto document = std::make_shared<std::string>();
    if (junit_file) setup.junit_copy = document;
    auto report = make_report(settings.report, settings.execution.timing, std::move(setup));
    if (!report) exit_io_error(report.error());

    auto passed =
        run_selected_tests(settings.selection, settings.execution, registry, *report.value());
    report.value().reset();
    if (!passed) exit_io_error(passed.error());
    if (junit_file) {
        if (auto written = platform::write_file_whole(*junit_file, *document); !written) {
            exit_with_error("cannot write the JUnit document to `" + *junit_file +
                            "`: " + debug(written.error()));
        }
    }
    return passed.value();
}

// What a test engine asks of a run through its files (runner/engine.h): the status file that
// says sharding was understood, and the file that stays behind should the process die.
void begin_engine_protocol(const EngineFiles& files) {
    if (files.shard_status_file) {
        if (auto touched = platform::touch_file(*files.shard_status_file); !touched) {
            exit_with_error("cannot update the shard status file `" + *files.shard_status_file +
                            "`: " + debug(touched.error()));
        }
    }
    if (files.premature_exit_file) {
        if (auto made = platform::write_file(*files.premature_exit_file, ""); !made) {
            exit_with_error("cannot create the premature exit file `" + *files.premature_exit_file +
                            "`: " + debug(made.error()));
        }
        platform::remove_at_orderly_end(*files.premature_exit_file);
    }
}

}  // namespace

void run_tests(TestRegistry registry, int argc, const char* const* argv) {
    // Done before main already wherever the platform's standard streams are linked; said here too,
    // since nothing below may open a file onto a standard stream's number.
    platform::hold_standard_descriptors();
    platform::ignore_broken_pipe();
    platform::prepare_to_run_children();
    const std::vector<std::string> args = platform::process_arguments(argc, argv);
    // The command line is read as text; an argument that is not is passed on as nothing.
    std::vector<std::optional<std::string>> texts;
    for (const std::string& arg : args) {
        texts.push_back(platform::is_valid_utf8(arg) ? std::optional(arg) : std::nullopt);
    }
    const EnvLookup env = process_environment();
    // What holds for the whole process is settled before the command line is looked at, so that
    // even a panic about one of its settings shows the backtrace style asked for.
    Settings process = process_settings(env);
    set_backtrace_style(process.backtrace);
    const ParseResult parsed = parse_command_line(texts, env, std::move(process));

    if (std::holds_alternative<HelpRequested>(parsed)) {
        std::optional<std::string_view> program;
        // The program's name as it was passed, whatever its bytes.
        if (!args.empty()) program = args[0];
        write_stream(stdout, help_text(program));
        return;
    }
    if (const auto* error = std::get_if<CommandLineError>(&parsed)) exit_with_error(error->message);
    if (const auto* setting = std::get_if<SettingPanic>(&parsed)) {
        fatal_panic(setting->message, PFR_HERE);
    }
    const Settings& command_line = std::get<Settings>(parsed);
    if (command_line.report.logfile) write_stream(stderr, LOGFILE_DEPRECATION_WARNING);

    if (command_line.list) {
        list_tests(command_line, registry);
        return;
    }
    // A listing never reads the thread count or the shard; a run reads them as it begins, before
    // anything is printed.
    const RunSettings resolved = run_settings(command_line, env, term::stdout_is_terminal());
    if (const auto* panic = std::get_if<SettingPanic>(&resolved)) {
        fatal_panic(panic->message, PFR_HERE);
    }
    if (const auto* error = std::get_if<SettingError>(&resolved)) exit_with_error(error->message);
    const Settings& settings = std::get<Settings>(resolved);
    // Before the first test thread: a stop request or a fault from here on is handled, and no
    // tool or temporary home outlives an early end.
    platform::clean_up_on_stop_requests();
    platform::install_fault_report(settings.execution.thread_count + 1);
    begin_engine_protocol(settings.engine_files);
    if (!run(settings, env, registry)) exit_failed();
    platform::remove_files_of_orderly_end();
}

}  // namespace runner

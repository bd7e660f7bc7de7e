#include "runner/panic.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/early_end.h"
#include "platform/fixed_text.h"
#include "platform/native_path.h"
#include "platform/stacktrace.h"
#include "platform/stdio.h"
#include "platform/thread.h"
#include "runner/capture.h"
#include "runner/exit_status.h"
#include "runner/setting_variables.h"

namespace runner {

namespace {

constexpr std::size_t SHORT_BACKTRACE_FRAMES = 101;
constexpr std::size_t FULL_BACKTRACE_FRAMES = 4096;
// At most this many frames of the writer stand between the walk and the raising call.
constexpr std::size_t WRITER_FRAMES = 16;

// The hint and the short backtrace's closing note name the backtrace variable. They are made
// once and never destroyed, since a thread may still fail while the process exits.
const std::string& hint_line() {
    static const std::string& line =
        *new std::string("note: run with `" + std::string(BACKTRACE_VARIABLE) +
                         "=1` environment variable to display a backtrace\n");
    return line;
}
const std::string& short_backtrace_note() {
    static const std::string& note =
        *new std::string("note: Some details are omitted, run with `" +
                         std::string(BACKTRACE_VARIABLE) + "=full` for a verbose backtrace.\n");
    return note;
}

std::atomic<std::uint64_t> failure_count{0};
std::atomic<bool> hint_written{false};
std::atomic<BacktraceStyle> process_style{BacktraceStyle::off};
// Keeps each report and its hint or backtrace together on standard error.
std::mutex report_lock;

thread_local unsigned failure_depth = 0;
thread_local unsigned writer_entries = 0;

char path_separator() {
    static const char separator = platform::native_path("/")[0];
    return separator;
}

// The destination of one report: the thread's capture buffer, held for the whole report, or
// standard error, in the output turn (a failure that a stop's clean-up caused is never shown).
class Destination {
  public:
    explicit Destination(CaptureBuffer* buffer) {
        if (buffer != nullptr) {
            writer_.emplace(*buffer);
        } else {
            turn_.emplace();
        }
    }
    void append(std::string_view text) {
        if (writer_) {
            writer_->append(text);
        } else {
            platform::write_stderr_unbuffered(text);
        }
    }

  private:
    std::optional<CaptureBuffer::Writer> writer_;
    std::optional<platform::OutputTurn> turn_;
};

template <class Sink>
void put_number(Sink& sink, std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    sink.append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

template <class Sink>
void put_position(Sink& sink, const SourcePosition& position) {
    const char separator = path_separator();
    std::string_view path = position.file;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        sink.append(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        sink.append(std::string_view(&separator, 1));
        path.remove_prefix(slash + 1);
    }
    sink.append(":");
    put_number(sink, position.line);
    sink.append(":");
    put_number(sink, position.column);
}

template <class Sink>
void put_header(Sink& sink, std::string_view message, const SourcePosition& position) {
    sink.append("\nthread '");
    sink.append(thread_display_name());
    sink.append("' (");
    put_number(sink, platform::current_thread_id());
    sink.append(") panicked at ");
    put_position(sink, position);
    sink.append(":\n");
    sink.append(message);
    sink.append("\n");
}

void put_backtrace(Destination& destination, BacktraceStyle style) {
    const bool full = style == BacktraceStyle::full;
    const std::size_t limit = full ? FULL_BACKTRACE_FRAMES : SHORT_BACKTRACE_FRAMES;
    auto frames = platform::capture_stack(0, limit + WRITER_FRAMES);
    // The walk starts at the call that raised the failure: the writer's own frames, however
    // the compiler inlined them, are left out.
    const std::uintptr_t entries[] = {
        reinterpret_cast<std::uintptr_t>(&panic),
        reinterpret_cast<std::uintptr_t>(&panic_formatted),
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::uintptr_t start = platform::symbol_start(frames[i]);
        if (start != 0 &&
            std::find(std::begin(entries), std::end(entries), start) != std::end(entries)) {
            frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (frames.size() > limit) frames.resize(limit);
    destination.append("stack backtrace:\n");
    std::size_t index = 0;
    for (const std::uintptr_t address : frames) {
        std::string entry;
        char number[32];
        std::snprintf(number, sizeof number, "%4zu: ", index++);
        entry += number;
        if (full) {
            std::snprintf(number, sizeof number, "0x%016llx - ",
                          static_cast<unsigned long long>(address));
            entry += number;
        }
        std::string name = platform::symbol_name(address);
        if (name.empty() && !full) {
            std::snprintf(number, sizeof number, "0x%016llx",
                          static_cast<unsigned long long>(address));
            name = number;
        }
        entry += name.empty() ? "<unknown>" : name;
        entry += '\n';
        destination.append(entry);
    }
    if (!full) destination.append(short_backtrace_note());
}

// Writes one report to the thread's capture buffer when capture is on, else to standard error.
void write_report(std::string_view message, const SourcePosition& position, BacktraceStyle style) {
    std::shared_ptr<CaptureBuffer> capture = current_output_capture();
    Destination destination(capture.get());
    std::lock_guard lock(report_lock);
    // The header goes out in one piece when it is short, which it nearly always is.
    char header[513];
    platform::FixedText text(header, sizeof header);
    put_header(text, message, position);
    if (text.fits()) {
        destination.append(text.text());
    } else {
        put_header(destination, message, position);
    }
    if (style == BacktraceStyle::off) {
        if (!hint_written.exchange(true)) destination.append(hint_line());
    } else {
        put_backtrace(destination, style);
    }
}

// Before a failure that cannot unwind ends the process, what the test printed so far goes to
// standard output, and nothing else may be printed after the fatal report.
void release_capture_for_abort() {
    std::shared_ptr<CaptureBuffer> capture = set_output_capture(nullptr);
    platform::lock_standard_streams_forever();
    if (capture) {
        (void)platform::write_standard(stdout, capture->contents());
        std::fflush(stdout);
    }
}

// Marks the calling thread as inside the report writer for as long as it lives.
struct WriterEntry {
    WriterEntry() { ++writer_entries; }
    ~WriterEntry() { --writer_entries; }
    WriterEntry(const WriterEntry&) = delete;
    WriterEntry& operator=(const WriterEntry&) = delete;
};

[[noreturn]] void abort_in_writer(const std::function<std::string()>& make_message,
                                  const SourcePosition& position) {
    std::string text = "panicked at ";
    text += render_position(position);
    text += ":\n";
    // A message that fails again while being produced is left out rather than retried forever.
    if (writer_entries < 3) text += make_message();
    text += "\nthread panicked while processing panic. aborting.\n";
    platform::write_stderr_unbuffered(text);
    platform::clean_up_before_ending();
    platform::abort_process();
}

[[noreturn]] void raise(const std::function<std::string()>& make_message,
                        const SourcePosition& position) {
    if (writer_entries > 0) {
        ++writer_entries;
        abort_in_writer(make_message, position);
    }
    // A failure raised while this thread is unwinding from another cannot unwind in turn.
    const bool may_unwind = std::uncaught_exceptions() == 0;
    ++failure_depth;
    const BacktraceStyle style =
        failure_depth > 1 ? BacktraceStyle::full : process_style.load(std::memory_order_acquire);
    if (!may_unwind) release_capture_for_abort();

    std::string message;
    try {
        WriterEntry entry;
        message = make_message();
        write_report(message, position, style);
        // Counted once written, so that whoever sees the count sees the report (and its hint)
        // already out.
        failure_count.fetch_add(1, std::memory_order_release);
    } catch (...) {
        // Something other than a failure (out of memory, say) left the writer: this failure is
        // not raised after all.
        --failure_depth;
        throw;
    }

    if (!may_unwind) {
        platform::write_stderr_unbuffered("thread caused non-unwinding panic. aborting.\n");
        platform::clean_up_before_ending();
        platform::abort_process();
    }
    throw TestFailure{std::move(message), position, FailureDepthToken::raised()};
}

}  // namespace

FailureDepthToken FailureDepthToken::raised() {
    FailureDepthToken token;
    token.depth_ = &failure_depth;
    return token;
}

FailureDepthToken::FailureDepthToken(FailureDepthToken&& other) noexcept
    : depth_(std::exchange(other.depth_, nullptr)) {}

FailureDepthToken& FailureDepthToken::operator=(FailureDepthToken&& other) noexcept {
    if (this != &other) {
        if (depth_ != nullptr && *depth_ > 0) --*depth_;
        depth_ = std::exchange(other.depth_, nullptr);
    }
    return *this;
}

FailureDepthToken::~FailureDepthToken() {
    if (depth_ != nullptr && *depth_ > 0) --*depth_;
}

[[noreturn]] void panic(std::string message, const SourcePosition& position) {
    raise([&message] { return std::move(message); }, position);
}

[[noreturn]] void panic_formatted(const std::function<std::string()>& make_message,
                                  const SourcePosition& position) {
    raise(make_message, position);
}

[[noreturn]] void fatal_panic(std::string message, const SourcePosition& position) {
    try {
        panic(std::move(message), position);
    } catch (const TestFailure&) {
    }
    platform::end_process_early(exit_status::FAILURE);
}

std::string_view thread_display_name() {
    const std::string& name = platform::current_thread_name();
    if (!name.empty()) return name;
    return platform::is_main_thread() ? "main" : "<unnamed>";
}

std::uint64_t panic_count() { return failure_count.load(std::memory_order_acquire); }

void set_backtrace_style(BacktraceStyle style) {
    process_style.store(style, std::memory_order_release);
}

}  // namespace runner

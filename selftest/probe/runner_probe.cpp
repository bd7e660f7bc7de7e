// A small program for the runner's tests that must end a process: it runs a synthetic registry
// either through the runner's entry (PROBE_MODE=entry) or through run_selected_tests with a report
// that prints every finished test's captured output between markers (PROBE_MODE=dump).
// PROBE_GO names the file the test waits_for_go waits for. PROBE_STOP_WAIT_MS, when set, is how
// long a stop request waits for the report's output, in milliseconds, instead of the two seconds of
// the runner. PROBE_MODE=thread_count prints the number of test threads its settings resolve to
// instead.
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/early_end.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/self.h"
#include "runner/bencher.h"
#include "runner/capture.h"
#include "runner/check.h"
#include "runner/entry.h"
#include "runner/execution.h"
#include "runner/panic.h"
#include "runner/settings_resolution.h"
#include "selftest/test_descriptors.h"

namespace {

using runner::TestDescriptor;
using runner::TestResult;
using selftest::bench;
using selftest::test;

struct PanicsWhenDestroyed {
    ~PanicsWhenDestroyed() { PFR_PANIC("second failure while unwinding"); }
};

// The size of the calling thread's stack (its reservation on Windows).
std::size_t current_stack_size() {
#ifdef _WIN32
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return high - low;
#else
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
#endif
}

TestDescriptor expecting_a_panic(TestDescriptor desc) {
    desc.should_panic.kind = runner::ShouldPanicKind::yes;
    return desc;
}

// Set while the test that keeps another company runs, so that the faulting test can wait for it.
std::atomic<bool> bystander_running{false};

void wait_for_bystander() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!bystander_running && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Recurses until the stack runs out; the array keeps each frame from being optimised away, and
// the limit, which is never reached, keeps the compiler from calling the recursion endless.
volatile int recursion_limit = 1 << 30;

int overflow_stack(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth > recursion_limit) return 0;
    return overflow_stack(depth + 1) + frame[0];
}

// Fails `depth` calls further down the stack than the test's own frame; the flag, which is
// always set, keeps the compiler from calling the recursion endless.
volatile bool deep_failure_wanted = true;

[[gnu::noinline]] int fail_deep_down(int depth) {
    volatile char frame[64];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) {
        if (deep_failure_wanted) PFR_PANIC("deep failure");
        return 0;
    }
    return fail_deep_down(depth - 1) + frame[0];
}

const std::vector<TestDescriptor>& registry() {
    static const std::vector<TestDescriptor> tests = {
        // Tests that end the process by a fault, with another test running beside them.
        bench("bench_sums",
              [](runner::Bencher& bencher) {
                  std::uint64_t sum = 0;
                  bencher.iter([&sum] {
                      for (std::uint64_t k = 0; k < 100; ++k) sum += k;
                      runner::keep_value(sum);
                  });
              }),
        test("bystander",
             [] {
                 bystander_running = true;
                 std::this_thread::sleep_for(std::chrono::seconds(30));
                 return TestResult::success();
             }),
        test("fault_abort",
             [] {
                 wait_for_bystander();
                 std::abort();
                 return TestResult::success();
             }),
        test("fault_bad_access",
             [] {
                 wait_for_bystander();
                 // An address no process maps: not null, which a sanitizer would catch first.
                 volatile std::uintptr_t unmapped = 16;
                 *reinterpret_cast<volatile int*>(unmapped) = 1;
                 return TestResult::success();
             }),
        test("fault_stack_overflow",
             [] {
                 wait_for_bystander();
                 return overflow_stack(0) == 0 ? TestResult::success() : TestResult::success();
             }),
        test("abort_in_writer",
             [] {
                 runner::panic_formatted(
                     []() -> std::string { PFR_PANIC("the message could not be rendered"); },
                     PFR_HERE);
                 return TestResult::success();
             }),
        expecting_a_panic(test("expects_a_panic",
                               [] {
                                   PFR_PANIC("the panic it expects");
                                   return TestResult::success();
                               })),
        test("fails_deep",
             [] {
                 (void)fail_deep_down(300);
                 return TestResult::success();
             }),
        test("fails_first",
             [] {
                 runner::print_out("output of the first\n");
                 PFR_PANIC("first failure");
                 return TestResult::success();
             }),
        test("fails_nested",
             [] {
                 try {
                     PFR_PANIC("outer failure");
                 } catch (const runner::TestFailure&) {
                     PFR_PANIC("failure while handling another");
                 }
                 return TestResult::success();
             }),
        test("fails_second",
             [] {
                 // Fails only after another test has: the hint belongs to the first report.
                 const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                 while (runner::panic_count() == 0 && std::chrono::steady_clock::now() < give_up) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
                 PFR_PANIC("second failure");
                 return TestResult::success();
             }),
        test("fails_twice_in_sequence",
             [] {
                 try {
                     PFR_PANIC("caught failure");
                 } catch (const runner::TestFailure&) {
                 }
                 PFR_PANIC("failure after a handled one");
                 return TestResult::success();
             }),
        test("nounwind_in_destructor",
             [] {
                 runner::print_out("printed before the failure\n");
                 PanicsWhenDestroyed guard;
                 PFR_PANIC("first failure");
                 return TestResult::success();
             }),
        test("passes", [] { return TestResult::success(); }),
        test("prints_a_mebibyte",
             [] {
                 runner::print_out(std::string(1 << 20, 'x'));
                 return TestResult::success();
             }),
        // The stack size is read once, at the first test thread: changing the variable later
        // changes nothing.
        test("stack_1_change_variable",
             [] {
                 platform::set_env("TESTRUN_MIN_STACK", "1048576");
                 return TestResult::success();
             }),
        test("stack_2_report_size",
             [] {
                 runner::print_out("stack " + std::to_string(current_stack_size()) + "\n");
                 return TestResult::success();
             }),
        // Waits, for a minute at most, for the file PROBE_GO names to be there.
        test("waits_for_go",
             [] {
                 const std::string go = platform::env_text("PROBE_GO").value_or("");
                 const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                 while (!go.empty() && !platform::file_kind(go) &&
                        std::chrono::steady_clock::now() < give_up) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                 }
                 if (!platform::file_kind(go)) PFR_PANIC("no go");
                 return TestResult::success();
             }),
    };
    return tests;
}

// Prints each finished test's captured output between markers, in finishing order.
class DumpReport final : public runner::Report {
  public:
    platform::Expected<void> tests_filtered_out(std::uint64_t) override { return {}; }
    platform::Expected<void> run_started(std::uint64_t, std::optional<std::uint64_t>) override {
        return {};
    }
    platform::Expected<void> test_started(const TestDescriptor&) override { return {}; }
    platform::Expected<void> test_still_running(const TestDescriptor&) override { return {}; }
    platform::Expected<void> test_finished(const runner::FinishedTest& test) override {
        if (test.outcome.is_failure()) failed_ = true;
        std::string text = "<<<" + std::string(test.desc.name) + "\n" + test.captured + ">>>\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return {};
    }
    platform::Expected<bool> run_finished() override { return !failed_; }

  private:
    bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (const auto wait = platform::env_text("PROBE_STOP_WAIT_MS")) {
        platform::set_stop_wait_for_output(std::chrono::milliseconds(std::stol(*wait)));
    }
    const auto mode = platform::env_text("PROBE_MODE").value_or("entry");
    if (mode == "entry") {
        runner::run_tests(registry(), argc, argv);
        return runner::exit_status::SUCCESS;
    }
    // The settings come from this process's environment, as the entry would resolve them.
    const runner::EnvLookup env = runner::process_environment();
    runner::Settings process = runner::process_settings(env);
    runner::set_backtrace_style(process.backtrace);
    process.selection.exact = true;
    const auto args = platform::process_arguments(argc, argv);
    for (std::size_t i = 1; i < args.size(); ++i) process.selection.filters.push_back(args[i]);
    const auto settings = std::get<runner::Settings>(runner::run_settings(process, env, false));
    if (mode == "thread_count") {
        std::printf("%zu\n", settings.execution.thread_count);
        return runner::exit_status::SUCCESS;
    }
    DumpReport report;
    auto passed =
        runner::run_selected_tests(settings.selection, settings.execution, registry(), report);
    return passed && passed.value() ? runner::exit_status::SUCCESS : runner::exit_status::FAILURE;
}

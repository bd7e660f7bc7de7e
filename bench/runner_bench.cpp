// What the runner costs per test, and how it compares with GoogleTest.
//
// 1. 10,000 trivial passing tests through run_selected_tests, capture on, against a plain loop
//    that creates and joins 10,000 named threads with 2 MiB stacks: the runner's own share
//    (selection, capture, result queue, report) on top of the thread it must create per test.
// 2. The plain loop twice: each thread naming itself, and the starting thread naming it.
// 3. The same suites as whole processes: this runner's executable against GoogleTest, for 10,000
//    trivial tests and for 1,000 tests that each sleep a millisecond (default threads).
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "runner/execution.h"
#include "runner/report/factory.h"
#include "runner/term/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t TESTS = 10000;
constexpr std::size_t STACK = 2 * 1024 * 1024;
constexpr int ROUNDS = 3;

double median_seconds(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < ROUNDS; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::vector<std::string> test_names() {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < TESTS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "bench_test_%05zu", i);
        names.emplace_back(name);
    }
    return names;
}

void* names_itself(void* arg) {
    const auto* name = static_cast<const std::string*>(arg);
    pthread_setname_np(pthread_self(), name->substr(0, 15).c_str());
    return nullptr;
}

void* does_nothing(void*) { return nullptr; }

// Creates and joins one named thread per name, one after another.
void plain_loop(const std::vector<std::string>& names, bool self_naming) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, STACK);
    for (const std::string& name : names) {
        pthread_t thread;
        if (self_naming) {
            pthread_create(&thread, &attr, names_itself, const_cast<std::string*>(&name));
        } else {
            pthread_create(&thread, &attr, does_nothing, nullptr);
            pthread_setname_np(thread, name.substr(0, 15).c_str());
        }
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
}

class NullReport final : public runner::Report {
public:
    platform::Status tests_filtered_out(std::uint64_t) override { return {}; }
    platform::Status run_started(std::uint64_t, std::optional<std::uint64_t>) override {
        return {};
    }
    platform::Status test_started(const runner::TestDescriptor&) override { return {}; }
    platform::Status test_still_running(const runner::TestDescriptor&) override { return {}; }
    platform::Status test_finished(const runner::FinishedTest& test) override {
        failed_ |= test.outcome.is_failure();
        return {};
    }
    platform::Result<bool> run_finished() override { return !failed_; }
    platform::Status listing_started() override { return {}; }
    platform::Status test_listed(const runner::TestDescriptor&) override { return {}; }
    platform::Status listing_finished() override { return {}; }

private:
    bool failed_ = false;
};

void run_suite(const std::vector<runner::TestDescriptor>& registry, std::size_t threads,
               bool terse_to_null) {
    runner::RunOptions options;
    options.format = runner::OutputFormat::terse;
    runner::ExecutionSettings settings;
    settings.thread_count = threads;
    if (!terse_to_null) {
        NullReport report;
        runner::run_selected_tests(options, registry, report, settings);
        return;
    }
    // The terse report writes to standard output, which points at /dev/null meanwhile.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    {
        runner::ReportSetup setup;
        setup.several_threads = threads > 1;
        setup.channel = runner::term::make_stdout_channel({});
        auto report = runner::make_report(options, std::move(setup));
        if (report) runner::run_selected_tests(options, registry, *report.value(), settings);
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

// Wall time of one child process, its output to /dev/null.
double child_seconds(const char* program, const char* suite) {
    const std::string path = std::string(PFR_BINARY_DIR) + "/" + program;
    return median_seconds([&] {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setenv("BENCH_SUITE", suite, 1);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    });
}

}  // namespace

int main() {
    const std::vector<std::string> names = test_names();
    std::vector<runner::TestDescriptor> registry(TESTS);
    for (std::size_t i = 0; i < TESTS; ++i) {
        registry[i].name = names[i];
        registry[i].test_fn.test = [] { return runner::TestResult::success(); };
    }
    const std::size_t processors = std::max<std::size_t>(platform::logical_processor_count(), 1);

    std::printf("median of %d rounds, %zu tests or threads each\n\n", ROUNDS, TESTS);
    const double self_named = median_seconds([&] { plain_loop(names, true); });
    const double coordinator_named = median_seconds([&] { plain_loop(names, false); });
    std::printf("plain loop, threads name themselves        %8.3f s\n", self_named);
    std::printf("plain loop, starting thread names them     %8.3f s  (%+.1f %%)\n",
                coordinator_named, 100.0 * (coordinator_named / self_named - 1.0));

    const struct {
        const char* what;
        std::size_t threads;
        bool terse;
    } runs[] = {
        {"runner, 1 thread, null report", 1, false},
        {"runner, 1 thread, terse to /dev/null", 1, true},
        {"runner, default threads, null report", processors, false},
        {"runner, default threads, terse to /dev/null", processors, true},
    };
    for (const auto& run : runs) {
        const double seconds = median_seconds([&] { run_suite(registry, run.threads, run.terse); });
        std::printf("%-43s%8.3f s  (%+.1f %% against the plain loop)\n", run.what, seconds,
                    100.0 * (seconds / self_named - 1.0));
    }

    std::printf("\nwhole processes, default threads (%zu), output to /dev/null\n", processors);
    const double ours_trivial = child_seconds("pfr_bench_suite", "trivial");
    const double gtest_trivial = child_seconds("pfr_bench_gtest", "trivial");
    std::printf("10,000 trivial tests: runner %8.3f s, GoogleTest %8.3f s, ratio %.2f\n",
                ours_trivial, gtest_trivial, ours_trivial / gtest_trivial);
    const double ours_sleep = child_seconds("pfr_bench_suite", "sleep");
    const double gtest_sleep = child_seconds("pfr_bench_gtest", "sleep");
    std::printf("1,000 tests of 1 ms:  runner %8.3f s, GoogleTest %8.3f s, ratio %.2f\n",
                ours_sleep, gtest_sleep, ours_sleep / gtest_sleep);
    return 0;
}

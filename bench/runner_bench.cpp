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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/thread.h"
#include "runner/execution.h"
#include "runner/report/factory.h"

namespace {

constexpr std::size_t TESTS = 10000;
constexpr std::size_t STACK = 2 * 1024 * 1024;
constexpr int ROUNDS = 5;

using bench::median;
using bench::seconds_of;

double best(std::vector<double> times) { return *std::min_element(times.begin(), times.end()); }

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
    platform::Expected<void> tests_filtered_out(std::uint64_t) override { return {}; }
    platform::Expected<void> run_started(std::uint64_t, std::optional<std::uint64_t>) override {
        return {};
    }
    platform::Expected<void> test_started(const runner::TestDescriptor&) override { return {}; }
    platform::Expected<void> test_still_running(const runner::TestDescriptor&) override {
        return {};
    }
    platform::Expected<void> test_finished(const runner::FinishedTest& test) override {
        failed_ |= test.outcome.is_failure();
        return {};
    }
    platform::Expected<bool> run_finished() override { return !failed_; }

  private:
    bool failed_ = false;
};

void run_suite(const std::vector<runner::TestDescriptor>& registry, std::size_t threads,
               bool terse_to_null) {
    runner::ExecutionSettings execution;
    execution.thread_count = threads;
    if (!terse_to_null) {
        NullReport report;
        runner::run_selected_tests({}, execution, registry, report);
        return;
    }
    // The terse report writes to standard output, which points at /dev/null meanwhile.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    {
        runner::ReportSettings terse;
        terse.format = "terse";
        terse.several_threads = threads > 1;
        auto report = runner::make_report(terse, execution.timing, {});
        if (report) runner::run_selected_tests({}, execution, registry, *report.value());
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

// Whether every measurement made sense: a child that failed or a time that cannot be makes the
// benchmark fail, so that a broken benchmark never passes for a slow one.
bool all_sound = true;

// The peak resident memory of each suite program's last run, in kilobytes.
std::map<std::string, long> peak_kilobytes;

// Runs one suite program to its end, its output to /dev/null.
void run_child(const char* program, const char* suite) {
    const std::string path = std::string(PFR_BINARY_DIR) + "/" + program;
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
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s (%s) did not succeed\n", program, suite);
        all_sound = false;
    }
    peak_kilobytes[std::string(program) + " " + suite] = usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    // A short mode for CI: one round, enough to show that every variant still works.
    const int rounds = argc > 1 && std::strcmp(argv[1], "--short") == 0 ? 1 : ROUNDS;
    const std::vector<std::string> names = test_names();
    std::vector<runner::TestDescriptor> registry(TESTS);
    for (std::size_t i = 0; i < TESTS; ++i) {
        registry[i].name = names[i];
        registry[i].test_fn.test = [] { return runner::TestResult::success(); };
    }
    const std::size_t processors = std::max<std::size_t>(platform::logical_processor_count(), 1);

    // Every variant runs once per round, in turn, so that a burst of load elsewhere on the
    // machine touches all of them alike; the best round of each is shown.
    struct Variant {
        const char* what;
        std::function<void()> work;
        std::vector<double> seconds;
    };
    std::vector<Variant> in_process = {
        {"plain loop, threads name themselves", [&] { plain_loop(names, true); }, {}},
        {"plain loop, starting thread names them", [&] { plain_loop(names, false); }, {}},
        {"runner, 1 thread, null report", [&] { run_suite(registry, 1, false); }, {}},
        {"runner, 1 thread, terse to /dev/null", [&] { run_suite(registry, 1, true); }, {}},
        {"runner, default threads, null report",
         [&] { run_suite(registry, processors, false); },
         {}},
        {"runner, default threads, terse to /dev/null",
         [&] { run_suite(registry, processors, true); },
         {}},
    };
    std::vector<Variant> processes = {
        {"runner, 10,000 trivial tests", [] { run_child("pfr_bench_suite", "trivial"); }, {}},
        {"GoogleTest, 10,000 trivial tests", [] { run_child("pfr_bench_gtest", "trivial"); }, {}},
        {"runner, 1,000 tests of 1 ms", [] { run_child("pfr_bench_suite", "sleep"); }, {}},
        {"GoogleTest, 1,000 tests of 1 ms", [] { run_child("pfr_bench_gtest", "sleep"); }, {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (auto* variants : {&in_process, &processes}) {
            for (auto& variant : *variants) variant.seconds.push_back(seconds_of(variant.work));
        }
    }

    std::printf("best and median of %d rounds; %zu logical processors\n\n", rounds, processors);
    const double plain = best(in_process[0].seconds);
    for (const auto& variant : in_process) {
        std::printf("%-44s best %7.3f s  median %7.3f s  (%+6.1f %% against the first)\n",
                    variant.what, best(variant.seconds), median(variant.seconds),
                    100.0 * (best(variant.seconds) / plain - 1.0));
    }
    std::printf("\nwhole processes, default threads, output to /dev/null\n");
    for (const auto& variant : processes) {
        std::printf("%-44s best %7.3f s  median %7.3f s\n", variant.what, best(variant.seconds),
                    median(variant.seconds));
    }
    std::printf("ratio runner / GoogleTest: trivial %.2f, 1 ms tests %.2f (best rounds)\n",
                best(processes[0].seconds) / best(processes[1].seconds),
                best(processes[2].seconds) / best(processes[3].seconds));
    const long runner_peak = peak_kilobytes["pfr_bench_suite trivial"];
    const long gtest_peak = peak_kilobytes["pfr_bench_gtest trivial"];
    std::printf(
        "peak memory, 10,000 trivial tests: runner %ld KB, GoogleTest %ld KB, ratio %.2f "
        "(goal: at most 1.5)\n",
        runner_peak, gtest_peak,
        static_cast<double>(runner_peak) / static_cast<double>(std::max(gtest_peak, 1L)));
    for (const auto* variants : {&in_process, &processes}) {
        for (const auto& variant : *variants) {
            for (const double seconds : variant.seconds) {
                if (!std::isfinite(seconds) || seconds <= 0) all_sound = false;
            }
        }
    }
    if (runner_peak <= 0 || gtest_peak <= 0) all_sound = false;
    return all_sound ? 0 : 1;
}

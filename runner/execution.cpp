#include "runner/execution.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/early_end.h"
#include "platform/fault_report.h"
#include "platform/thread.h"
#include "runner/bencher.h"
#include "runner/capture.h"
#include "runner/outcome.h"
#include "runner/panic.h"
#include "runner/render.h"
#include "runner/selection.h"
#include "runner/shuffle.h"
#include "runner/test_call.h"

namespace runner {

namespace {

using Clock = std::chrono::steady_clock;

// Sends one event to the report in the output turn, so that once a stop request is taken the
// report says nothing of what the stop's own clean-up caused.
template <class Event>
auto in_turn(Event&& event) {
    const platform::OutputTurn turn;
    return event();
}

// How the tests of one phase are run.
struct RunMode {
    bool capture = true;
    bool measure_benchmarks = false;  // benchmarks are timed rather than run once
    std::optional<TimeOptions> time_options;
};

// Runs one test on the calling thread, its output captured unless capture is off. Should the
// process die of a fault meanwhile, the fault report names this test.
FinishedTest run_test_here(TestDescriptor desc, const RunMode& mode) {
    const platform::RunningTestRecord running(desc.name);
    std::shared_ptr<CaptureBuffer> buffer;
    std::shared_ptr<CaptureBuffer> previous;
    if (mode.capture) {
        buffer = std::make_shared<CaptureBuffer>();
        previous = set_output_capture(buffer);
    }
    const bool timed = mode.time_options.has_value();
    const auto start = timed ? Clock::now() : Clock::time_point{};
    std::optional<Bencher> bencher;
    if (mode.measure_benchmarks && desc.test_fn.is_bench()) bencher.emplace(Bencher::Mode::measure);
    std::optional<TestPayload> payload = call_test(desc, bencher ? &*bencher : nullptr);
    std::optional<std::chrono::nanoseconds> exec_time;
    if (timed) exec_time = Clock::now() - start;
    if (mode.capture) set_output_capture(std::move(previous));

    TestOutcome outcome = bencher ? benchmark_outcome(payload, *bencher)
                                  : determine_outcome(desc, payload, exec_time, mode.time_options);
    std::string captured = buffer ? buffer->contents() : std::string();
    return FinishedTest{std::move(desc), std::move(outcome), exec_time, std::move(captured)};
}

struct CompletedTest {
    std::size_t id;
    FinishedTest test;
};

// Finished tests travel from their threads to the coordinating thread through this queue. It is
// shared with the test threads, so that a test abandoned after a failure can still hand in its
// result after the run is over.
class ResultQueue {
  public:
    void push(CompletedTest completed) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(completed));
        }
        ready_.notify_one();
    }

    CompletedTest pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !items_.empty(); });
        return take();
    }

    std::optional<CompletedTest> pop_until(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [&] { return !items_.empty(); })) {
            return std::nullopt;
        }
        return take();
    }

  private:
    CompletedTest take() {
        CompletedTest completed = std::move(items_.front());
        items_.pop_front();
        return completed;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CompletedTest> items_;
};

// The threads of the tests that are running. Leaving the run early (fail-fast, a write error)
// abandons those that are left instead of waiting for them.
struct RunningTests : std::unordered_map<std::size_t, std::optional<platform::Thread>> {
    RunningTests() = default;
    RunningTests(const RunningTests&) = delete;
    RunningTests& operator=(const RunningTests&) = delete;
    ~RunningTests() {
        for (auto& entry : *this) {
            if (entry.second && entry.second->joinable()) entry.second->detach();
        }
    }
};

class Coordinator {
  public:
    Coordinator(const ExecutionSettings& execution, Report& report)
        : execution_(execution), report_(report) {}

    // Runs `tests` with up to `threads` at a time. Sets stopped() when fail-fast ended the run.
    platform::Expected<void> run(const std::vector<TestDescriptor>& tests, std::size_t threads,
                                 const RunMode& mode, bool run_tests) {
        const bool several = threads > 1;
        RunningTests running;
        std::deque<std::pair<Clock::time_point, std::size_t>> deadlines;
        std::size_t next = 0;
        while (next < tests.size() || !running.empty()) {
            while (running.size() < threads && next < tests.size()) {
                const std::size_t id = next++;
                if (auto status = in_turn([&] { return report_.test_started(tests[id]); });
                    !status) {
                    return status;
                }
                running.emplace(id, start(id, tests[id], mode, run_tests));
                if (several)
                    deadlines.emplace_back(Clock::now() + execution_.timing.notice_interval, id);
            }

            std::optional<CompletedTest> completed;
            bool panicked = false;
            bool joined = false;
            if (running.size() == 1 && deadlines.empty() && running.begin()->second) {
                // Only one test is out and no notice is due: its result is in the queue once
                // its thread has ended, so one wait serves for both.
                panicked = running.begin()->second->join();
                joined = true;
            }
            while (!completed) {
                if (deadlines.empty()) {
                    completed = queue_->pop();
                    break;
                }
                completed = queue_->pop_until(deadlines.front().first);
                const auto now = Clock::now();
                // Deadlines are noted in start order with one interval, so they are sorted.
                while (!deadlines.empty() && deadlines.front().first <= now) {
                    const std::size_t id = deadlines.front().second;
                    deadlines.pop_front();
                    if (running.count(id) != 0) {
                        if (auto status =
                                in_turn([&] { return report_.test_still_running(tests[id]); });
                            !status) {
                            return status;
                        }
                    }
                }
            }

            auto entry = running.find(completed->id);
            if (!joined && entry->second && entry->second->joinable()) {
                panicked = entry->second->join();
            }
            running.erase(entry);
            FinishedTest& finished = completed->test;
            finished.outcome = settle_after_join(std::move(finished.outcome), panicked);
            if (auto status = in_turn([&] { return report_.test_finished(finished); }); !status) {
                return status;
            }
            ++finished_count_;
            if (execution_.fail_fast && finished.outcome.is_failure()) {
                // Tests still running are abandoned: their results are never reported.
                stopped_ = true;
                return {};
            }
        }
        return {};
    }

    bool stopped() const { return stopped_; }
    std::uint64_t finished_count() const { return finished_count_; }

  private:
    // Starts one test; the thread that runs it, if one was started.
    std::optional<platform::Thread> start(std::size_t id, const TestDescriptor& desc,
                                          const RunMode& mode, bool run_tests) {
        if (!run_tests || desc.ignore) {
            TestOutcome ignored;
            ignored.kind = OutcomeKind::ignored;
            queue_->push({id, FinishedTest{desc, std::move(ignored), std::nullopt, {}}});
            return std::nullopt;
        }
        auto spawned =
            platform::spawn_thread(std::string(desc.name), execution_.test_stack_size,
                                   [queue = queue_, id, desc, mode]() mutable {
                                       platform::prepare_thread_for_fault_report();
                                       queue->push({id, run_test_here(std::move(desc), mode)});
                                   });
        if (spawned) return std::move(spawned).value();
        if (spawned.error().kind == platform::ErrorKind::WouldBlock) {
            // The system's thread limit: the test runs here, to completion, before anything else.
            queue_->push({id, run_test_here(desc, mode)});
            return std::nullopt;
        }
        fatal_panic("failed to spawn thread to run test: " + plain(spawned.error()), PFR_HERE);
    }

    const ExecutionSettings& execution_;
    Report& report_;
    std::shared_ptr<ResultQueue> queue_ = std::make_shared<ResultQueue>();
    bool stopped_ = false;
    std::uint64_t finished_count_ = 0;
};

}  // namespace

std::optional<std::string> finished_count_mismatch(std::uint64_t announced, std::uint64_t finished,
                                                   bool stopped_early) {
    if (finished == announced || (stopped_early && finished < announced)) return std::nullopt;
    return "internal error: the run announced " + std::to_string(announced) + " tests but " +
           std::to_string(finished) + " finished";
}

platform::Expected<bool> run_selected_tests(const Selection& selection,
                                            const ExecutionSettings& execution,
                                            TestRegistry registry, Report& report) {
    const std::size_t threads = std::max<std::size_t>(execution.thread_count, 1);

    std::vector<TestDescriptor> tests = select_tests(selection, registry);
    const std::uint64_t announced = tests.size();
    const std::uint64_t filtered_out = registry.size() - announced;
    const std::optional<std::uint64_t> seed = shuffle_seed(execution);

    // Measured benchmarks run after the tests: they are split off in place, each side keeping
    // selection order, so that no second copy of the selection is held.
    std::vector<TestDescriptor> benchmarks;
    if (execution.measure_benchmarks) {
        const auto first_bench =
            std::stable_partition(tests.begin(), tests.end(),
                                  [](const TestDescriptor& d) { return !d.test_fn.is_bench(); });
        benchmarks.assign(std::make_move_iterator(first_bench),
                          std::make_move_iterator(tests.end()));
        tests.erase(first_bench, tests.end());
    }
    if (seed) shuffle_tests(tests, *seed);

    if (auto status = in_turn([&] { return report.tests_filtered_out(filtered_out); }); !status)
        return platform::Unexpected(status.error());
    if (auto status = in_turn([&] { return report.run_started(announced, seed); }); !status)
        return platform::Unexpected(status.error());

    Coordinator coordinator(execution, report);
    RunMode mode{execution.capture, false, execution.timing.time_options};
    if (auto status = coordinator.run(tests, threads, mode, execution.run_tests); !status) {
        return platform::Unexpected(status.error());
    }
    if (!coordinator.stopped() && !benchmarks.empty()) {
        mode.measure_benchmarks = true;
        if (auto status = coordinator.run(benchmarks, 1, mode, true); !status) {
            return platform::Unexpected(status.error());
        }
    }
    if (auto mismatch = finished_count_mismatch(announced, coordinator.finished_count(),
                                                coordinator.stopped())) {
        fatal_panic(*mismatch, PFR_HERE);
    }
    return in_turn([&] { return report.run_finished(); });
}

}  // namespace runner

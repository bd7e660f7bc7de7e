// The record of one registered test, as a registry hands it to the runner.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace runner {

// What a test function returns: nothing on success, or the text of its failure.
struct TestResult {
    std::optional<std::string> error;

    static TestResult success() { return {}; }
    static TestResult failure(std::string text) { return {std::move(text)}; }
};

class Bencher;

enum class TestType { unit, integration, doc, unknown };

enum class ShouldPanicKind { no, yes, yes_with_text };

struct ShouldPanic {
    ShouldPanicKind kind = ShouldPanicKind::no;
    std::string_view expected;  // only with yes_with_text
};

// How a test is run: a test function, or a benchmark function that a Bencher times.
enum class TestEntryKind { static_test, static_bench };

struct TestFn {
    TestEntryKind kind = TestEntryKind::static_test;
    std::function<TestResult()> test;     // for a test
    std::function<void(Bencher&)> bench;  // for a benchmark

    bool is_bench() const { return kind == TestEntryKind::static_bench; }
};

struct TestDescriptor {
    std::string_view name;
    bool ignore = false;
    std::optional<std::string_view> ignore_message;
    std::string_view source_path;
    std::uint64_t start_line = 0;
    std::uint64_t start_col = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_col = 0;
    ShouldPanic should_panic;
    bool compile_fail = false;
    bool no_run = false;
    TestType test_type = TestType::unknown;
    TestFn test_fn;
};

// The registered tests, in registry order (ascending name).
using TestRegistry = std::span<const TestDescriptor>;

}  // namespace runner

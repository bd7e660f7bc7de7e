#include "runner/test_call.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/thread.h"
#include "runner/bencher.h"
#include "runner/capture.h"
#include "runner/panic.h"

namespace runner {

namespace {

// The readable form of a mangled type name; the name itself when it cannot be read.
std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// The payload of an exception that is not a test failure: its type's name. What it says of
// itself goes into the test's output, since the runner has no other place to show it.
TestPayload foreign_payload() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    TestPayload payload{TestPayload::Kind::other, type ? demangled(type->name()) : "unknown"};
    std::string what;
    try {
        throw;
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    std::string note = "\nthread '" + std::string(thread_display_name()) + "' (" +
                       std::to_string(platform::current_thread_id()) +
                       ") ended by an exception of type `" + payload.value + "`";
    if (!what.empty()) note += ": " + what;
    print_err(note + "\n");
    return payload;
}

}  // namespace

std::optional<TestPayload> call_test(const TestDescriptor& desc, Bencher* bencher) {
    try {
        if (desc.test_fn.is_bench()) {
            Bencher once(Bencher::Mode::once);
            desc.test_fn.bench(bencher != nullptr ? *bencher : once);
            return std::nullopt;
        }
        TestResult result = desc.test_fn.test();
        if (result.error) return TestPayload{TestPayload::Kind::text, std::move(*result.error)};
        return std::nullopt;
    } catch (const TestFailure& failure) {
        return TestPayload{TestPayload::Kind::text, failure.message};
    } catch (...) {
        return foreign_payload();
    }
}

}  // namespace runner

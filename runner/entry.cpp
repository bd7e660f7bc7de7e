// A minimal sequential runner: every test in registry order on the calling thread, with output
// captured, the pretty lines and the summary.
#include "runner/entry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "runner/capture.h"
#include "runner/panic.h"

namespace runner {

namespace {

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void run_tests(TestRegistry registry) {
    const auto start = std::chrono::steady_clock::now();
    write_out("\nrunning " + std::to_string(registry.size()) +
              (registry.size() == 1 ? " test\n" : " tests\n"));
    std::vector<std::pair<std::string, std::string>> failures;
    std::size_t passed = 0;
    for (const TestDescriptor& desc : registry) {
        write_out("test " + std::string(desc.name) + " ... ");
        auto buffer = std::make_shared<CaptureBuffer>();
        auto previous = set_output_capture(buffer);
        const std::string saved_name = platform::current_thread_name();
        platform::set_current_thread_name(std::string(desc.name));
        bool ok = true;
        try {
            TestResult result = desc.test_fn.test();
            if (result.error) ok = false;
        } catch (...) {
            ok = false;
        }
        platform::set_current_thread_name(saved_name);
        set_output_capture(previous);
        if (ok) {
            ++passed;
            write_out("ok\n");
        } else {
            failures.emplace_back(std::string(desc.name), buffer->contents());
            write_out("FAILED\n");
        }
    }
    if (!failures.empty()) {
        write_out("\nfailures:\n\n");
        for (const auto& [name, output] : failures) {
            if (!output.empty()) write_out("---- " + name + " stdout ----\n" + output + "\n");
        }
        write_out("\nfailures:\n");
        for (const auto& failure : failures) write_out("    " + failure.first + "\n");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char tail[64];
    std::snprintf(tail, sizeof tail, "; finished in %.2fs\n\n", seconds);
    write_out(std::string("\ntest result: ") + (failures.empty() ? "ok" : "FAILED") + ". " +
              std::to_string(passed) + " passed; " + std::to_string(failures.size()) +
              " failed; 0 ignored; 0 measured; 0 filtered out" + tail);
    if (!failures.empty()) std::exit(101);
}

}  // namespace runner

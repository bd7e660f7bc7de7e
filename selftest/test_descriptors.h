// Descriptors of synthetic tests, for the programs and tests that drive the runner with a
// registry of their own.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "runner/bencher.h"
#include "runner/descriptor.h"

namespace selftest {

// A test named `name` whose body is `body`.
inline runner::TestDescriptor test(std::string_view name,
                                   std::function<runner::TestResult()> body) {
    runner::TestDescriptor desc;
    desc.name = name;
    desc.test_fn.test = std::move(body);
    return desc;
}

// A benchmark named `name` whose body is `body`.
inline runner::TestDescriptor bench(std::string_view name,
                                    std::function<void(runner::Bencher&)> body) {
    runner::TestDescriptor desc;
    desc.name = name;
    desc.test_fn.kind = runner::TestEntryKind::static_bench;
    desc.test_fn.bench = std::move(body);
    return desc;
}

}  // namespace selftest

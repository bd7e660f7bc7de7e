// Which registered tests take part in a run or a listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/descriptor.h"

namespace runner {

enum class IgnoredMode { not_ignored_only, ignored_only, both };

// This run's share of the selected tests, when a test engine splits them (runner/engine.h).
struct Shard {
    std::uint64_t index = 0;
    std::uint64_t total = 1;

    bool operator==(const Shard&) const = default;
};

// What picks the tests: the filters (any of them matches a name by substring, or whole with
// `exact`), the skip strings, whether ignored tests take part, and the shard.
struct Selection {
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    IgnoredMode ignored_mode = IgnoredMode::not_ignored_only;
    bool exclude_should_panic = false;
    std::optional<Shard> shard;  // a run's only; a listing shows every selected test

    bool operator==(const Selection&) const = default;
};

// The selected entries, in registry order, as copies: with --include-ignored or --ignored the
// copies are no longer marked ignored. With a shard, only its share of them (after filters, skip
// strings and the ignored mode, before any shuffling); the rest count as filtered out.
std::vector<TestDescriptor> select_tests(const Selection& selection, TestRegistry registry);

}  // namespace runner

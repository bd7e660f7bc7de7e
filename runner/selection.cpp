#include "runner/selection.h"

#include <algorithm>

namespace runner {

namespace {

bool name_matches(std::string_view name, const std::string& pattern, bool exact) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return name_matches(name, pattern, exact);
    });
}

}  // namespace

std::vector<TestDescriptor> select_tests(const Selection& selection, TestRegistry registry) {
    std::vector<TestDescriptor> selected;
    selected.reserve(registry.size());
    for (const TestDescriptor& desc : registry) {
        if (!selection.filters.empty() &&
            !matches_any(desc.name, selection.filters, selection.exact)) {
            continue;
        }
        if (matches_any(desc.name, selection.skip, selection.exact)) continue;
        if (selection.exclude_should_panic && desc.should_panic.kind != ShouldPanicKind::no) {
            continue;
        }
        if (selection.ignored_mode == IgnoredMode::ignored_only && !desc.ignore) continue;
        selected.push_back(desc);
        if (selection.ignored_mode != IgnoredMode::not_ignored_only) selected.back().ignore = false;
    }
    // A shard keeps the k-th of the selected tests when k leaves its index divided by the total:
    // the shards are disjoint, together complete, balanced, and the same on every machine.
    if (selection.shard) {
        std::vector<TestDescriptor> share;
        for (std::size_t k = 0; k < selected.size(); ++k) {
            if (k % selection.shard->total == selection.shard->index) share.push_back(selected[k]);
        }
        selected = std::move(share);
    }
    return selected;
}

}  // namespace runner

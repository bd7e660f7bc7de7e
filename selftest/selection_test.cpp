/*
 * Runs runner::select_tests over one fixed list of tests and checks which come back, in which
 * order and with which ignore flag. The first test walks a table of selections and compares names
 * alone; the second asks for the one ignored test under three ignored modes and looks at its flag.
 * Both build their list with registry(), so a change to a name or an index there changes what the
 * tables expect.
 */
#include "runner/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runner::IgnoredMode;
using runner::Selection;
using runner::ShouldPanicKind;
using runner::TestDescriptor;

// The names overlap so that substring and exact matching differ: "second" is a whole name and also
// part of "bravo_second", while "sentinel" is part of two names and the whole of none. Index 2 has
// to stay the ignored test, since the last check of the second test reads tests[2].
std::vector<TestDescriptor> registry() {
    std::vector<TestDescriptor> tests(6);
    tests[0].name = "alpha_sentinel";
    tests[1].name = "bravo_second";
    tests[2].name = "charlie_blurb";
    tests[2].ignore = true;
    tests[3].name = "delta_sentinel_panics";
    tests[3].should_panic.kind = ShouldPanicKind::yes;
    tests[4].name = "echo_wants_text";
    tests[4].should_panic = {ShouldPanicKind::yes_with_text, "boom"};
    tests[5].name = "second";
    return tests;
}

std::vector<std::string> names(const std::vector<TestDescriptor>& tests) {
    std::vector<std::string> result;
    for (const auto& test : tests) result.emplace_back(test.name);
    return result;
}

// The vectors are compared element by element, so `expected` pins the order as well as the names.
struct SelectionCase {
    const char* what;
    Selection selection;
    std::vector<std::string> expected;
};

// Starts from a default Selection, so a case states just the fields it changes.
Selection with(auto&& change) {
    Selection selection;
    change(selection);
    return selection;
}

TEST(Selection, FiltersSkipExactAndModesKeepRegistryOrder) {
    const std::vector<SelectionCase> cases = {
        {"no filters",
         {},
         {"alpha_sentinel", "bravo_second", "charlie_blurb", "delta_sentinel_panics",
          "echo_wants_text", "second"}},
        {"filter order does not matter",
         with([](Selection& o) {
             // Given in the reverse of registry order; the result still has bravo_second before
             // charlie_blurb.
             o.filters = {"second", "blurb"};
         }),
         {"bravo_second", "charlie_blurb", "second"}},
        {"no match", with([](Selection& o) { o.filters = {"zulu"}; }), {}},
        {"empty filter matches all",
         with([](Selection& o) { o.filters = {""}; }),
         {"alpha_sentinel", "bravo_second", "charlie_blurb", "delta_sentinel_panics",
          "echo_wants_text", "second"}},
        {"exact filter",
         with([](Selection& o) {
             o.filters = {"second"};
             o.exact = true;
         }),
         {"second"}},
        {"skip by substring",
         with([](Selection& o) { o.skip = {"sentinel"}; }),
         {"bravo_second", "charlie_blurb", "echo_wants_text", "second"}},
        {"exact skip",
         with([](Selection& o) {
             // With `exact`, "sentinel" equals no name and skips nothing, so delta_sentinel_panics
             // stays and alpha_sentinel alone goes.
             o.skip = {"alpha_sentinel", "sentinel"};
             o.exact = true;
         }),
         {"bravo_second", "charlie_blurb", "delta_sentinel_panics", "echo_wants_text", "second"}},
        {"filter then skip",
         with([](Selection& o) {
             // The filters keep alpha_sentinel, bravo_second, delta_sentinel_panics and second;
             // the skips then take out delta by "panics" and bravo by "bravo".
             o.filters = {"sentinel", "second"};
             o.skip = {"panics", "bravo"};
         }),
         {"alpha_sentinel", "second"}},
        {"exclude should panic",
         with([](Selection& o) { o.exclude_should_panic = true; }),
         {"alpha_sentinel", "bravo_second", "charlie_blurb", "second"}},
        {"ignored only",
         with([](Selection& o) { o.ignored_mode = IgnoredMode::ignored_only; }),
         {"charlie_blurb"}},
    };
    const auto tests = registry();
    for (const auto& c : cases) {
        EXPECT_EQ(names(runner::select_tests(c.selection, tests)), c.expected) << c.what;
    }
}

TEST(Selection, IgnoredModesDecideWhetherSelectedTestsStayIgnored) {
    const auto tests = registry();
    const struct {
        IgnoredMode mode;
        bool charlie_ignored;
    } cases[] = {{IgnoredMode::not_ignored_only, true},
                 {IgnoredMode::ignored_only, false},
                 {IgnoredMode::both, false}};
    for (const auto& c : cases) {
        Selection selection;
        selection.ignored_mode = c.mode;
        selection.filters = {"charlie"};
        const auto selected = runner::select_tests(selection, tests);
        // Stops here on a wrong count, because the next line indexes the first element.
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected[0].ignore, c.charlie_ignored) << static_cast<int>(c.mode);
    }
    EXPECT_TRUE(tests[2].ignore) << "the registry itself is never changed";
}

}  // namespace

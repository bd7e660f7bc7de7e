#include "runner/registration.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/native_path.h"

namespace runner {
namespace {

// The registry fills before `main` from static initialisers in any order, so it lives in a
// function and is built on first use.
struct Registry {
    std::vector<TestDescriptor> tests;
    std::deque<std::string> source_paths;  // stable storage the descriptors' paths point into
    bool sorted = false;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

TestRegistration::TestRegistration(std::string_view name, TestType type, TestResult (*entry)(),
                                   const SourcePosition& declaration, std::size_t name_offset) {
    Registry& r = registry();
    TestDescriptor d;
    d.name = name;
    d.source_path = r.source_paths.emplace_back(platform::native_path(declaration.file));
    d.start_line = d.end_line = declaration.line;
    d.start_col = declaration.column + name_offset;
    d.end_col = d.start_col + name.size();
    d.test_type = type;
    d.test_fn = {TestEntryKind::static_test, entry, nullptr};
    r.tests.push_back(std::move(d));
    r.sorted = false;
}

TestRegistry registered_tests() {
    Registry& r = registry();
    if (!r.sorted) {
        std::stable_sort(
            r.tests.begin(), r.tests.end(),
            [](const TestDescriptor& a, const TestDescriptor& b) { return a.name < b.name; });
        r.sorted = true;
    }
    return r.tests;
}

}  // namespace runner

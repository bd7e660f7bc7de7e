// Tests that register themselves where they are declared: the declaration records its own line
// and the columns of the test's name, and the registry hands the tests out sorted by name.
#pragma once

#include <cstddef>
#include <string_view>

#include "runner/descriptor.h"
#include "runner/source_position.h"

namespace runner {

// Adds one test to the process's registry, before `main` runs.
class TestRegistration {
  public:
    // `name` declared at `declaration`, where the declaring macro's own text takes
    // `name_offset` columns before the name.
    TestRegistration(std::string_view name, TestType type, TestResult (*entry)(),
                     const SourcePosition& declaration, std::size_t name_offset);
};

// Every registered test, sorted by name.
TestRegistry registered_tests();

// The entry function of a registered test: the body returned, so the test passed. A failed check
// never returns here; the runner catches the failure.
template <void (*body)()>
TestResult test_entry() {
    body();
    return TestResult::success();
}

}  // namespace runner

#define PFR_DECLARE_TEST_(macro, name, type)                                         \
    void name();                                                                     \
    const ::runner::TestRegistration pfr_registration_##name(                        \
        #name, type, &::runner::test_entry<name>, PFR_HERE, sizeof(#macro "(") - 1); \
    void name()

// Declares the integration test `name` and registers it at this line, the name's columns taken
// from where it stands after the macro's opening parenthesis:
//     PFR_INTEGRATION_TEST(sentinel_present_no_emit) { ... }
#define PFR_INTEGRATION_TEST(name) \
    PFR_DECLARE_TEST_(PFR_INTEGRATION_TEST, name, ::runner::TestType::integration)

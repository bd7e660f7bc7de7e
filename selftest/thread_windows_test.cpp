// Named threads with a chosen stack size, and the OS thread identifier.
#include <gtest/gtest.h>
#include <windows.h>

#include "child_run.h"
#include "platform/thread.h"
#include "platform/wide_windows.h"

namespace {

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// Looked up at run time, as older systems lack it; nothing when absent.
std::optional<std::string> os_thread_name() {
    FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
    if (proc == nullptr) return std::nullopt;
    auto fn = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
    PWSTR text = nullptr;
    if (FAILED(fn(GetCurrentThread(), &text))) return std::nullopt;
    auto name = platform::from_wide(text);
    LocalFree(text);
    return name;
}

TEST(ThreadWindows, NameIdentifierAndStackSize) {
    const std::string name = "a_test_name_longer_than_fifteen_bytes";
    const std::size_t stack_size = 8 * 1024 * 1024;
    std::string seen_name;
    std::optional<std::string> seen_os_name;
    std::uint64_t seen_id = 0;
    DWORD win32_id = 0;
    bool main_inside = true;
    ULONG_PTR low = 0, high = 0;
    auto thread = platform::spawn_thread(name, stack_size, [&] {
        seen_name = platform::current_thread_name();
        seen_os_name = os_thread_name();
        seen_id = platform::current_thread_id();
        win32_id = GetCurrentThreadId();
        main_inside = platform::is_main_thread();
        GetCurrentThreadStackLimits(&low, &high);
    });
    ASSERT_TRUE(thread.has_value());
    EXPECT_FALSE(thread.value().join());

    EXPECT_EQ(seen_name, name);
    if (seen_os_name) {
        EXPECT_EQ(*seen_os_name, name);
    }
    EXPECT_EQ(seen_id, win32_id);
    EXPECT_NE(seen_id, platform::current_thread_id());
    EXPECT_FALSE(main_inside);
    EXPECT_TRUE(platform::is_main_thread());
    EXPECT_GE(high - low, stack_size);
}

TEST(ThreadWindows, DeepRecursionFitsTheChosenStack) {
    // About 6 MiB of frames: more than the 2 MiB default, less than the 16 MiB asked for.
    std::function<std::size_t(std::size_t)> recurse = [&](std::size_t depth) -> std::size_t {
        volatile char frame[4096];
        frame[0] = static_cast<char>(depth);
        return depth == 0 ? frame[0] : recurse(depth - 1) + static_cast<std::size_t>(frame[0] & 1);
    };
    std::size_t result = 0;
    auto thread = platform::spawn_thread("deep", 16 * 1024 * 1024, [&] { result = recurse(1500); });
    ASSERT_TRUE(thread.has_value());
    EXPECT_FALSE(thread.value().join());
    EXPECT_GT(result, 0u);
}

TEST(ThreadWindows, EscapingExceptionIsReportedByJoin) {
    auto thread = platform::spawn_thread("throws", 0, [] { throw 1; });
    ASSERT_TRUE(thread.has_value());
    EXPECT_TRUE(thread.value().join());
    EXPECT_GE(platform::logical_processor_count(), 1u);
}

// With its affinity narrowed to one processor, the process counts that one, and a run it starts,
// which inherits the affinity, uses one test thread by default.
TEST(ThreadWindows, TheProcessorsAreThoseOfTheProcesssAffinity) {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask));
    if ((system_mask & (system_mask - 1)) == 0) GTEST_SKIP() << "the machine has one processor";
    const DWORD_PTR lowest = system_mask & (~system_mask + 1);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
    const std::size_t narrowed = platform::logical_processor_count();
    const auto child = selftest::run_probe({}, {{"PROBE_MODE", "thread_count"}});
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process_mask));
    EXPECT_EQ(narrowed, 1u);
    EXPECT_EQ(child.out, "1\n") << child.err;
}

// A thread that named itself and captured its output gives all of it up cleanly when it ends.
// Under wine, WINEDEBUG=warn+heap fills freed heap memory, so a thread-local destroyed after its
// storage was freed crashes the thread's clean-up, and the process then cannot exit; on Windows
// itself the variable means nothing.
TEST(ThreadWindows, ProcessExitsAfterThreadsThatNamedThemselvesAndCapturedOutput) {
    const auto child = selftest::run_probe(
        {"fails_first", "fails_second", "passes"},
        {{"PROBE_MODE", "dump"}, {"TESTRUN_THREADS", "2"}, {"WINEDEBUG", "-all,warn+heap"}});
    EXPECT_FALSE(child.timed_out) << "the child did not exit";
    EXPECT_EQ(child.status.code, 101u);
    EXPECT_NE(child.out.find("<<<passes\n>>>\n"), std::string::npos) << child.out;
}

}  // namespace

// Child processes on Windows, checked against a probe child that reports what it received.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/self.h"
#include "platform/thread.h"
#include "platform/wide_windows.h"
#include "selftest/child_run.h"
#include "selftest/test_support.h"

namespace {

using platform::EnvChange;

std::string probe_path() {
    std::string path = platform::current_executable_path().value();
    return path.substr(0, path.find_last_of('\\') + 1) + "pfr_child_probe.exe";
}

using selftest::ChildResult;

// Runs the probe with `args`, feeding `input` while both outputs drain.
ChildResult run_child_probe(const std::vector<std::string>& args,
                            const std::vector<EnvChange>& env = {}, const std::string& input = "") {
    std::vector<std::string> command = {probe_path()};
    command.insert(command.end(), args.begin(), args.end());
    return selftest::run_child(std::move(command), env, {.input = input});
}

std::vector<std::string> split_items(const std::string& bytes) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
        items.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "output does not end with a NUL";
    return items;
}

std::vector<std::string> with_mode(const char* mode, std::vector<std::string> args) {
    args.insert(args.begin(), mode);
    return args;
}

// Arguments that need quoting, escaping, or neither; each must arrive unchanged.
const std::vector<std::string> tricky_arguments = {
    "plain",
    "",
    "two words",
    "tab\there",
    "a\"quote",
    "\"",
    "\"\"",
    "trailing backslash\\",
    "trailing\\\\",
    "\\\\server\\share\\",
    "back\\\"slash quote",
    "back\\\\\"slashes",
    "C:\\Program Files\\x",
    "%PATH%",
    "ünï cödé €𝄞",
    "  ",
    "line\nfeed",
};

TEST(ProcessWindows, ArgumentsArriveUnchangedInTheCRuntimeAndOurParser) {
    for (const char* mode : {"args", "platform-args"}) {
        SCOPED_TRACE(mode);
        const ChildResult run = run_child_probe(with_mode(mode, tricky_arguments));
        EXPECT_TRUE(run.status.success());
        EXPECT_EQ(split_items(run.out), tricky_arguments);
    }
}

TEST(ProcessWindows, CommandLinesSplitLikeTheCRuntime) {
    // Hand-written command lines: our parser must split them as the probe's C runtime does. The
    // probe is started by CreateProcessW itself, as spawn_child would quote the line it is given.
    const std::vector<std::wstring> tails = {
        LR"(a\\b "c d" e\"f "" g)",
        LR"("unterminated quote\\)",
        LR"(x"y z"w  \\\"q  "a\\"b)",
        LR"(	tabs	 "and \\\\" spaces )",
    };
    const auto probe = platform::to_wide(probe_path()).value();
    for (const std::wstring& tail : tails) {
        std::vector<std::string> outputs;
        for (const wchar_t* mode : {L"args", L"platform-args"}) {
            std::wstring line = L"\"" + probe + L"\" " + mode + L" " + tail;
            wchar_t temp_path[MAX_PATH];
            wchar_t temp_file[MAX_PATH];
            ASSERT_NE(GetTempPathW(MAX_PATH, temp_path), 0u);
            ASSERT_NE(GetTempFileNameW(temp_path, L"pfr", 0, temp_file), 0u);
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            platform::Handle out(CreateFileW(temp_file, GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                             CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
            ASSERT_TRUE(out.valid());
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = out.get();
            PROCESS_INFORMATION info{};
            ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                       nullptr, &startup, &info));
            WaitForSingleObject(info.hProcess, INFINITE);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
            platform::Handle in(CreateFileW(temp_file, GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(in.valid());
            char buffer[4096];
            DWORD n = 0;
            ASSERT_TRUE(ReadFile(in.get(), buffer, sizeof buffer, &n, nullptr));
            outputs.emplace_back(buffer, n);
        }
        EXPECT_EQ(split_items(outputs[1]), split_items(outputs[0]))
            << platform::from_wide(tail).value();
    }
}

// The entries of the probe's environment whose name matches `name` without regard to case.
std::vector<std::string> entries_named(const std::string& env_out, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& entry : split_items(env_out)) {
        const auto eq = entry.find('=', 1);
        if (eq != std::string::npos && platform::same_env_name(entry.substr(0, eq), name)) {
            found.push_back(entry);
        }
    }
    return found;
}

TEST(ProcessWindows, EnvironmentBlockComparesNamesWithoutCaseAndHoldsEachNameOnce) {
    struct Case {
        const char* what;
        std::vector<EnvChange> changes;
        std::vector<std::string> expected;  // entries named PFR_PROBE_VAR, any case
    };
    const std::vector<Case> cases = {
        {"inherited unchanged", {}, {"PFR_PROBE_VAR=parent value"}},
        {"removed in another case", {{"pfr_probe_var", std::nullopt}}, {}},
        {"removed, then set again in another case",
         {{"PFR_PROBE_VAR", std::nullopt}, {"Pfr_Probe_Var", "1"}},
         {"Pfr_Probe_Var=1"}},
        {"set twice in different cases: the later wins, once",
         {{"pfr_probe_var", "a"}, {"PFR_PROBE_VAR", "b"}},
         {"PFR_PROBE_VAR=b"}},
        {"set to an empty value", {{"PFR_PROBE_VAR", ""}}, {"PFR_PROBE_VAR="}},
        {"set to non-ASCII text", {{"PFR_PROBE_VAR", "ü €𝄞"}}, {"PFR_PROBE_VAR=ü €𝄞"}},
    };
    platform::set_env("PFR_PROBE_VAR", "parent value");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildResult run = run_child_probe({"env"}, c.changes);
        EXPECT_TRUE(run.status.success());
        EXPECT_EQ(entries_named(run.out, "PFR_PROBE_VAR"), c.expected);
        // The rest of the environment is inherited.
        EXPECT_EQ(entries_named(run.out, "PATH").size(), 1u);
    }
    platform::remove_env("PFR_PROBE_VAR");
}

TEST(ProcessWindows, OnlyThePipesAreInherited) {
    // A stray inheritable pipe: while any copy of its write end is open, reading from it does
    // not report a broken pipe. The parent closes its copy while the child runs.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    platform::Handle stray_read(read_end);
    platform::Handle stray_write(write_end);

    auto spawned = platform::spawn_child(probe_path(), {"cat"}, {});
    ASSERT_TRUE(spawned.has_value()) << spawned.error().text;
    platform::SpawnedChild& child = spawned.value();

    DWORD available = 0;
    EXPECT_TRUE(PeekNamedPipe(stray_read.get(), nullptr, 0, nullptr, &available, nullptr));
    stray_write.close();
    EXPECT_FALSE(PeekNamedPipe(stray_read.get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE))
        << "the child holds a copy of the stray handle";

    child.stdin_pipe.close();
    EXPECT_EQ(child.stdout_pipe.read_to_end().value().str(), "");
    EXPECT_EQ(child.stderr_pipe.read_to_end().value().str(), "done");
    EXPECT_TRUE(child.process.wait().value().success());
}

// A child dropped before it was waited for is killed and waited for, whether the object holding
// it is destroyed or assigned over.
TEST(ProcessWindows, ADroppedRunningChildIsKilled) {
    for (const bool assigned_over : {false, true}) {
        SCOPED_TRACE(assigned_over ? "assigned over" : "destroyed");
        // "cat" runs until its input is closed, which happens only after the checks.
        auto spawned = platform::spawn_child(probe_path(), {"cat"}, {});
        ASSERT_TRUE(spawned.has_value()) << spawned.error().text;
        platform::SpawnedChild& child = spawned.value();
        const platform::Handle watch(OpenProcess(SYNCHRONIZE, FALSE, child.process.id()));
        ASSERT_TRUE(watch.valid());
        ASSERT_EQ(WaitForSingleObject(watch.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the child is not running";
        if (assigned_over) {
            child.process = platform::ChildProcess();
        } else {
            const platform::ChildProcess dropped = std::move(child.process);
        }
        EXPECT_EQ(WaitForSingleObject(watch.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0))
            << "the child still runs";
    }
}

TEST(ProcessWindows, StreamsAndExitCodes) {
    std::string big(1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    const ChildResult cat = run_child_probe({"cat"}, {}, big);
    EXPECT_TRUE(cat.status.success());
    EXPECT_EQ(cat.out.size(), big.size());
    EXPECT_TRUE(cat.out == big);
    EXPECT_EQ(cat.err, "done");

    for (const std::uint32_t code : {1u, 3u, 101u, 0xC0000005u}) {
        const ChildResult run = run_child_probe({"exit", std::to_string(code)});
        EXPECT_EQ(run.status.code, code);
        EXPECT_FALSE(run.status.success());
        EXPECT_EQ(run.out, "");
    }
}

TEST(ProcessWindows, ChildThatDoesNotReadItsInput) {
    // The write fails or succeeds into the pipe buffer; either way the exit status arrives.
    const ChildResult run = run_child_probe({"exit", "3"}, {}, std::string(1 << 20, 'x'));
    EXPECT_EQ(run.status.code, 3u);
}

TEST(ProcessWindows, ProgramPathWithoutItsSuffix) {
    // Both separators, and no ".exe": the program is found as the system's own search would.
    std::string path = probe_path();
    path.resize(path.size() - 4);
    std::replace(path.begin(), path.end(), '\\', '/');
    auto spawned = platform::spawn_child(path, {"exit", "7"}, {});
    ASSERT_TRUE(spawned.has_value()) << spawned.error().text;
    spawned.value().stdin_pipe.close();
    EXPECT_EQ(spawned.value().process.wait().value().code, 7u);
}

// Whether the process `id` has ended (or is gone altogether).
bool process_ended(DWORD id) {
    const platform::Handle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    return !process.valid() || WaitForSingleObject(process.get(), 5000) == WAIT_OBJECT_0;
}

platform::Thread start_thread(std::string name, std::function<void()> body) {
    return platform::spawn_thread(std::move(name), 0, std::move(body)).value();
}

// A process the child started that still holds the child's output after it has exited: past the
// grace (a short one here) it is ended (it was in the child's job) and the output is said to
// have been held open.
TEST(ProcessWindows, AnOutputHeldOpenPastTheGraceIsReportedAndItsHolderEnded) {
    const selftest::ScratchDir notes;
    const std::string note = notes / "sleeper";
    auto out = platform::run_child({probe_path(), "leave-sleeper", "holding", note}, {}, "",
                                   start_thread, {.output_grace = std::chrono::milliseconds(100)});
    ASSERT_TRUE(out.has_value()) << out.error().text;
    EXPECT_TRUE(out.value().output_held_open);
    EXPECT_TRUE(out.value().status.success());
    const DWORD sleeper = std::stoul(platform::read_file(note).value());
    EXPECT_TRUE(process_ended(sleeper));
}

// A child that has not exited when the time limit passes is ended there with its job, which
// holds what it started apart from its streams.
TEST(ProcessWindows, AChildThatOutlastsTheTimeLimitIsEndedWithItsJob) {
    const selftest::ScratchDir notes;
    const std::string note = notes / "sleeper";
    auto out = platform::run_child({probe_path(), "leave-sleeper", "apart", note}, {}, "",
                                   start_thread, {.time_limit = std::chrono::seconds(3)});
    ASSERT_TRUE(out.has_value()) << out.error().text;
    EXPECT_EQ(out.value().cutoff, platform::Cutoff::time_limit);
    EXPECT_EQ(out.value().status.code, 1u);
    const auto sleeper = platform::read_file(note);
    ASSERT_TRUE(sleeper.has_value()) << "the child had not started its sleeper by the limit";
    EXPECT_TRUE(process_ended(std::stoul(sleeper.value())));
}

// A child that writes more than the bound to an output is ended, and the bound is kept.
TEST(ProcessWindows, AChildThatWritesPastTheBoundIsEndedAndTheBoundIsKept) {
    constexpr std::size_t bound = 1 << 20;
    auto out = platform::run_child({probe_path(), "cat"}, {}, std::string(3 * bound, 'x'),
                                   start_thread, {.output_bound = bound});
    ASSERT_TRUE(out.has_value()) << out.error().text;
    EXPECT_EQ(out.value().cutoff, platform::Cutoff::stdout_bound);
    EXPECT_EQ(out.value().stdout_bytes.view(), std::string(bound, 'x'));
    EXPECT_LE(out.value().stdout_bytes.size() + out.value().stdout_bytes.spare(), bound);
}

// Ending a child ends what it started too, though nothing of its streams holds them together.
TEST(ProcessWindows, EndingAChildEndsWhatItStarted) {
    const selftest::ScratchDir notes;
    const std::string note = notes / "sleeper";
    auto spawned = platform::spawn_child(probe_path(), {"leave-sleeper", "apart", note}, {});
    ASSERT_TRUE(spawned.has_value()) << spawned.error().text;
    const auto give_up = GetTickCount64() + 60000;
    while (!platform::read_file(note) && GetTickCount64() < give_up) Sleep(10);
    const auto sleeper = platform::read_file(note);
    ASSERT_TRUE(sleeper.has_value());
    spawned.value().process.kill();
    EXPECT_TRUE(process_ended(std::stoul(sleeper.value())));
}

TEST(ProcessWindows, SpawnErrorsAreValuesThatNameTheProgram) {
    const std::string missing_path = "C:\\no\\such\\dir\\program.exe";
    const auto missing = platform::spawn_child(missing_path, {}, {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().shape, platform::IoError::Shape::custom_path);
    EXPECT_EQ(missing.error().kind, platform::ErrorKind::NotFound);
    EXPECT_EQ(missing.error().text, missing_path);
    EXPECT_EQ(missing.error().inner->shape, platform::IoError::Shape::os);
    EXPECT_FALSE(missing.error().inner->text.empty());

    // The system's message has an insert for the program, which is filled with its path.
    const selftest::ScratchDir dir;
    const std::string bad = platform::join_path(dir.path(), "not a program.exe");
    ASSERT_TRUE(platform::write_file(bad, "MZ, but nothing more").has_value());
    const auto refused = platform::spawn_child(bad, {}, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, bad);
    EXPECT_EQ(refused.error().inner->code, ERROR_BAD_EXE_FORMAT);
    EXPECT_NE(refused.error().inner->text.find(bad), std::string::npos)
        << refused.error().inner->text;
    EXPECT_EQ(refused.error().inner->text.find('%'), std::string::npos)
        << refused.error().inner->text;

    const auto quote = platform::spawn_child("C:\\a\"b.exe", {}, {});
    ASSERT_FALSE(quote.has_value());
    EXPECT_EQ(quote.error().kind, platform::ErrorKind::InvalidInput);

    for (const char* name : {"", "A=B", "bad\xff"}) {
        const auto bad_name = platform::spawn_child(probe_path(), {"exit", "0"}, {{name, "1"}});
        ASSERT_FALSE(bad_name.has_value()) << name;
        EXPECT_EQ(bad_name.error().kind, platform::ErrorKind::InvalidInput);
    }
}

// The probe copied to `folder`, made with the folders it needs; its path.
std::string probe_copy_in(const std::string& folder) {
    std::string made;
    for (std::size_t at = 0; at != std::string::npos;) {
        at = folder.find('\\', at + 1);
        made = folder.substr(0, at);
        CreateDirectoryW(platform::system_path(made).value().c_str(), nullptr);
    }
    const std::string copy = platform::join_path(folder, "pfr_child_probe.exe");
    EXPECT_TRUE(CopyFileW(platform::system_path(probe_path()).value().c_str(),
                          platform::system_path(copy).value().c_str(), FALSE))
        << copy;
    return copy;
}

// A program in a folder named in Cyrillic, CJK and an emoji starts by its path and gets its
// arguments; one past MAX_PATH starts too, or, where the system refuses so long a path (wine
// does), fails with an error that names it.
TEST(ProcessWindows, ProgramsInAnyScriptAndPastMaxPath) {
    const selftest::ScratchDir dir;
    const std::string in_scripts = dir.path() + "\\Пример 例子 🎉";
    std::string past_max_path = in_scripts;
    while (past_max_path.size() < 300) past_max_path += "\\" + std::string(40, 'l') + " Пример";
    for (const std::string& folder : {in_scripts, past_max_path}) {
        SCOPED_TRACE(folder);
        const std::string program = probe_copy_in(folder);
        const auto run = selftest::try_run_child({program, "args", "ünï", "例子"});
        if (folder == past_max_path && !run) {
            EXPECT_EQ(run.error().text, program);
            EXPECT_EQ(run.error().kind, platform::ErrorKind::InvalidFilename);
            EXPECT_NE(runner::debug(run.error()).find("longer than MAX_PATH"), std::string::npos)
                << runner::debug(run.error());
            continue;
        }
        ASSERT_TRUE(run.has_value()) << runner::debug(run.error());
        EXPECT_TRUE(run.value().status.success());
        EXPECT_EQ(split_items(run.value().out), (std::vector<std::string>{"ünï", "例子"}));
    }
}

}  // namespace

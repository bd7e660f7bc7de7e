// Windows: a console event that stops the built suite while a launch of the tool hangs first
// leaves that launch's transcript, then ends the run as a stop does, leaving no home and no tool.
// Wine delivers only Ctrl-C to a console's processes (a Ctrl-Break or a close event cannot be
// sent there), so the test sends that one.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/wide_windows.h"
#include "selftest/suite_runs.h"

namespace selftest {
namespace {

// Sets variables of this process for the children it starts, and puts back what they held.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const std::vector<platform::EnvChange>& changes) {
        for (const platform::EnvChange& change : changes) {
            saved_.emplace_back(change.name, platform::env_text(change.name));
            if (change.value) {
                platform::set_env(change.name, *change.value);
            } else {
                platform::remove_env(change.name);
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                platform::set_env(it->first, *it->second);
            } else {
                platform::remove_env(it->first);
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The id of a running `vorn.exe` that `parent` started; 0 when there is none.
DWORD tool_started_by(DWORD parent) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && lstrcmpiW(entry.szExeFile, L"vorn.exe") == 0) {
            found = entry.th32ProcessID;
        }
    }
    CloseHandle(snapshot);
    return found;
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool process_runs(DWORD id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) return false;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// What a Ctrl-C does to this process while the test sends one: nothing.
BOOL WINAPI keep_running(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

// A console of this process's own, which its children share, in place of the one it was given
// (wine gives every program one), whose other processes a Ctrl-C would reach too. None when the
// output is that console, which this process cannot give up.
class OwnConsole {
  public:
    OwnConsole()
        : made_(GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_CHAR &&
                (FreeConsole(), AllocConsole() != FALSE)) {
        if (made_) SetConsoleCtrlHandler(keep_running, TRUE);
    }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;
    ~OwnConsole() {
        if (!made_) return;
        SetConsoleCtrlHandler(keep_running, FALSE);
        FreeConsole();
    }
    bool made() const { return made_; }

  private:
    bool made_;
};

// In a console of its own, the suite runs the primed scenario against the stand-in that prints a
// line on each output and hangs; once the tool has run a while, the console gets a Ctrl-C, which
// reaches the suite and the tool alike, as a Ctrl-C typed there does. The suite writes the
// transcript of the launch, with what the tool printed and its status, saying that the run was
// stopped by the event, and the run ends by the event with no home and no tool left.
TEST(StopWindows, ACtrlCDuringAHungLaunchLeavesItsTranscript) {
    const OwnConsole console;
    if (!console.made()) GTEST_SKIP() << "this process writes to its console, which it must keep";
    const ScratchDir tmp, outputs;
    std::vector<platform::EnvChange> env = suite_environment(temp_dir_at(tmp.path()));
    env.push_back({"VORN_STANDIN_FAULT", "hang-after-output"});
    env.push_back({"TEST_UNDECLARED_OUTPUTS_DIR", outputs.path()});
    const ScopedEnvironment scoped(env);

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    std::wstring command = L"\"" + platform::to_wide(SUITE + ".exe").value() + L"\" --exact " +
                           platform::to_wide(PRIMED).value();
    PROCESS_INFORMATION suite{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &suite);
    CloseHandle(nul);
    ASSERT_TRUE(started) << GetLastError();
    CloseHandle(suite.hThread);
    const auto end_the_suite = [&] {
        TerminateProcess(suite.hProcess, 1);
        WaitForSingleObject(suite.hProcess, INFINITE);
        CloseHandle(suite.hProcess);
    };

    DWORD tool = 0;
    for (int tries = 0; tool == 0 && tries < 3000; ++tries) {
        Sleep(10);
        tool = tool_started_by(suite.dwProcessId);
    }
    if (tool == 0) {
        end_the_suite();
        FAIL() << "the suite never started the tool";
    }
    // The stand-in prints its two lines as it starts; the suite reads them at once.
    Sleep(1000);
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        const DWORD error = GetLastError();
        end_the_suite();
        FAIL() << "the Ctrl-C could not be sent (error " << error << ")";
    }
    const bool ended = WaitForSingleObject(suite.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) {
        end_the_suite();
        FAIL() << "the suite did not end after the Ctrl-C";
    }
    DWORD code = 0;
    GetExitCodeProcess(suite.hProcess, &code);
    CloseHandle(suite.hProcess);

    // The system's own handler ends the process as a Ctrl-C does; wine's ends it with 0.
    EXPECT_EQ(code, under_wine() ? 0u : static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_FALSE(process_runs(tool)) << "the tool outlived the run";
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "a home was left behind";
    // The tool got the Ctrl-C too: the transcript was written either while it still ran (no
    // exit status) or just after it ended of it (its status): each says that the run was stopped.
    const std::string launch = platform::join_path(outputs / PRIMED, "launch-1");
    const std::string status = read_file(platform::join_path(launch, "status.txt"));
    EXPECT_NE(status.find("the run was stopped by CTRL_C_EVENT while the launch was under way"),
              std::string::npos)
        << status;
    EXPECT_EQ(read_file(platform::join_path(launch, "stdout.txt")), HANG_STDOUT);
    EXPECT_EQ(read_file(platform::join_path(launch, "stderr.txt")), HANG_STDERR);
}

}  // namespace
}  // namespace selftest

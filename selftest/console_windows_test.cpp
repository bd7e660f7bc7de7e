// The colour channel and the terminal test over the real console functions, seen from a child
// whose standard output is a file, an anonymous pipe or a named pipe.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/handle.h"
#include "platform/self.h"
#include "platform/wide_windows.h"

namespace {

// Runs a separate probe program with a chosen handle as its standard output and judges it by its
// exit code and by the bytes it leaves there. The probe is looked for in the folder of the running
// executable, and its path is quoted so that spaces in it do not split the command line. Each test
// makes a file or pipe, hands it to run_probe_with_stdout, which waits for the probe to end, and
// only then reads any output back.
std::wstring probe_command(const wchar_t* mode) {
    const std::string self = platform::current_executable_path().value();
    const std::string probe = self.substr(0, self.find_last_of('\\') + 1) + "pfr_child_probe.exe";
    return L"\"" + platform::to_wide(probe).value() + L"\" " + mode;
}

// Runs the probe with `out` as its standard output (standard input and error are the NUL
// device) and TERM removed from its environment; returns its exit code. Started by
// CreateProcessW itself, as the selftests' helper gives a child only pipes of its own.
DWORD run_probe_with_stdout(const wchar_t* mode, HANDLE out) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    platform::Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                     nullptr));
    // The tests create their handles with null security attributes, which makes them
    // non-inheritable, so the flag is turned on here for the one end the child needs. A pipe's
    // other end stays out of the child.
    EXPECT_TRUE(SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
    // 32768 characters is the largest size Windows allows for a variable, terminator included, so
    // the saved value cannot be cut short.
    std::wstring saved_term(32768, L'\0');
    const DWORD term_length = GetEnvironmentVariableW(L"TERM", saved_term.data(), 32768);
    // The child gets a copy of this process's environment, because CreateProcessW is given a null
    // block below. TERM therefore has to be gone before that call and can be put back right after
    // it.
    SetEnvironmentVariableW(L"TERM", nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.get();
    startup.hStdOutput = out;
    startup.hStdError = nul.get();
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line, so it needs a modifiable string of its own.
    std::wstring line = probe_command(mode);
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &info);
    if (term_length > 0) SetEnvironmentVariableW(L"TERM", saved_term.c_str());
    if (!started) {
        ADD_FAILURE() << "cannot start the probe: " << GetLastError();
        return 255;
    }
    // Nothing drains a pipe during this wait, so the probe's output has to fit in the pipe's
    // buffer or neither side would go on.
    WaitForSingleObject(info.hProcess, INFINITE);
    // 255 differs from the 0 and 1 the tests expect, so a failed query cannot pass for an answer.
    DWORD code = 255;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

// A named pipe with `name` (after \\.\pipe\) and a client end opened for writing.
struct NamedPipe {
    platform::Handle server;
    platform::Handle client;
    explicit NamedPipe(const std::wstring& name) {
        const std::wstring path = L"\\\\.\\pipe\\" + name;
        // The server end must exist before the client opens the path, since OPEN_EXISTING finds
        // only a pipe already created. Inbound means that data flows from client to server, which
        // is why the client asks for write access. Failures are not reported here; the caller
        // checks both handles.
        server.reset(CreateNamedPipeW(path.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                      4096, 0, nullptr));
        client.reset(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
};

TEST(ConsoleWindows, TerminalPipesOfMsysAndCygwinCountAsTerminals) {
    struct Case {
        const wchar_t* pipe_name;
        DWORD expected;
    };
    const Case cases[] = {
        {L"msys-1234-pty0-to-master", 1},
        {L"cygwin-e022582115c10879-pty4-from-master", 1},
        {L"msys-1234-pipe-0x12", 0},
        {L"some-other-pipe", 0},
    };
    for (const Case& c : cases) {
        NamedPipe pipe(c.pipe_name);
        ASSERT_TRUE(pipe.server.valid() && pipe.client.valid());
        EXPECT_EQ(run_probe_with_stdout(L"is-terminal", pipe.client.get()), c.expected)
            << platform::from_wide(c.pipe_name).value();
    }
}

TEST(ConsoleWindows, FilesAndAnonymousPipesAreNotTerminals) {
    wchar_t dir[MAX_PATH];
    wchar_t file_path[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, dir), 0u);
    ASSERT_NE(GetTempFileNameW(dir, L"pfr", 0, file_path), 0u);
    // GetTempFileNameW has already created the file, as its number argument is 0, so CREATE_ALWAYS
    // replaces it. The file disappears once its last handle is closed.
    platform::Handle file(CreateFileW(file_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(run_probe_with_stdout(L"is-terminal", file.get()), 0u);

    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    platform::Handle reader(read_end);
    platform::Handle writer(write_end);
    EXPECT_EQ(run_probe_with_stdout(L"is-terminal", writer.get()), 0u);
}

// Reads what is in `handle` from its start.
std::string read_all(HANDLE handle) {
    // The child wrote through an inherited copy of this handle, which shares its file position, so
    // reading would otherwise begin after the child's output.
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    return bytes;
}

TEST(ConsoleWindows, ColourOnAFileOrPipeLeavesOnlyThePlainText) {
    const std::string plain = "word word word word word ";
    wchar_t dir[MAX_PATH];
    wchar_t file_path[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, dir), 0u);
    ASSERT_NE(GetTempFileNameW(dir, L"pfr", 0, file_path), 0u);
    platform::Handle file(CreateFileW(file_path, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                      FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(run_probe_with_stdout(L"colours", file.get()), 0u);
    EXPECT_EQ(read_all(file.get()), plain);

    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // The 25 bytes of plain text fit easily in the 65536 requested, so the probe can finish before
    // reading starts.
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16));
    platform::Handle reader(read_end);
    platform::Handle writer(write_end);
    EXPECT_EQ(run_probe_with_stdout(L"colours", writer.get()), 0u);
    // As long as a write end is open, ReadFile waits for more data instead of reporting the end,
    // and the loop below would never finish.
    writer.close();
    std::string piped;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(reader.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
        piped.append(buffer, n);
    }
    EXPECT_EQ(piped, plain);
}

}  // namespace

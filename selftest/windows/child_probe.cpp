// A child program for the process tests: it reports what it received (arguments, environment,
// standard input) in a form the tests can compare byte for byte.
//
//   pfr_child_probe args ARG...           each argument as the C runtime split it, NUL-terminated
//   pfr_child_probe platform-args ARG...  the same, as platform::process_arguments split it
//   pfr_child_probe env                   every environment entry, NUL-terminated
//   pfr_child_probe cat                   standard input to standard output, then "done" on stderr
//   pfr_child_probe exit N                exits with code N
//   pfr_child_probe is-terminal           exits with 1 when standard output is a terminal, else 0
//   pfr_child_probe colours               writes words in colour through the stdout channel
//   pfr_child_probe sleep                 sleeps for ten minutes
//   pfr_child_probe leave-sleeper HOW FILE  starts "sleep" (HOW: "holding", with this one's
//                                         standard streams, then exits; "apart", with none, then
//                                         sleeps itself) and writes the sleeper's id into FILE
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/self.h"
#include "platform/wide_windows.h"
#include "runner/env_lookup.h"
#include "runner/term/terminal.h"

namespace {

void write_all(DWORD which, std::string_view bytes) {
    HANDLE out = GetStdHandle(which);
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) return;
        bytes.remove_prefix(n);
    }
}

void write_item(std::string_view item) {
    std::string bytes(item);
    bytes.push_back('\0');
    write_all(STD_OUTPUT_HANDLE, bytes);
}

std::string utf8(std::wstring_view text) { return platform::from_wide(text).value_or("<invalid>"); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring_view mode = argv[1];
    if (mode == L"args") {
        for (int i = 2; i < argc; ++i) write_item(utf8(argv[i]));
    } else if (mode == L"platform-args") {
        const auto args = platform::process_arguments(0, nullptr);
        for (std::size_t i = 2; i < args.size(); ++i) write_item(args[i]);
    } else if (mode == L"env") {
        wchar_t* block = GetEnvironmentStringsW();
        for (const wchar_t* p = block; *p != L'\0';) {
            const std::wstring_view entry(p);
            write_item(utf8(entry));
            p += entry.size() + 1;
        }
        FreeEnvironmentStringsW(block);
    } else if (mode == L"cat") {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) &&
               n > 0) {
            write_all(STD_OUTPUT_HANDLE, std::string_view(buffer, n));
        }
        write_all(STD_ERROR_HANDLE, "done");
    } else if (mode == L"is-terminal") {
        return runner::term::stdout_is_terminal() ? 1 : 0;
    } else if (mode == L"colours") {
        auto channel = runner::term::make_stdout_channel(
            runner::term::terminal_settings_from(runner::process_environment()));
        for (int colour : {1, 2, 3, 6, 9}) {
            if (!channel->set_foreground(colour) || !channel->write("word") || !channel->reset()) {
                return 3;
            }
            if (!channel->write(" ")) return 3;
        }
        if (!channel->flush()) return 3;
    } else if (mode == L"sleep") {
        Sleep(600 * 1000);
    } else if (mode == L"leave-sleeper" && argc == 4) {
        const bool holding = std::wstring_view(argv[2]) == L"holding";
        std::wstring command = L"\"" + std::wstring(argv[0]) + L"\" sleep";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        if (holding) {
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
            startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        }
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, holding ? TRUE : FALSE, 0,
                            nullptr, nullptr, &startup, &info)) {
            return 3;
        }
        const std::string id = std::to_string(info.dwProcessId);
        // Written under another name first, so that the file is never seen half written.
        const std::wstring part = std::wstring(argv[3]) + L".part";
        HANDLE file =
            CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &n, nullptr);
        CloseHandle(file);
        MoveFileExW(part.c_str(), argv[3], MOVEFILE_REPLACE_EXISTING);
        if (!holding) Sleep(600 * 1000);
    } else if (mode == L"exit" && argc == 3) {
        ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)));
    } else {
        return 2;
    }
    return 0;
}

#include <windows.h>

#include "platform/self.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits a command line by the C runtime's rules: the program name ends at the closing quote or
// the first blank and knows no escapes; in the arguments, 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part, 2n+1 give n backslashes and a literal
// quote, other backslashes are literal, and "" inside a quoted part is a literal quote.
std::vector<std::wstring> split_command_line(std::wstring_view line) {
    std::vector<std::wstring> words;
    std::size_t i = 0;
    std::wstring program;
    if (i < line.size() && line[i] == L'"') {
        ++i;
        while (i < line.size() && line[i] != L'"') program.push_back(line[i++]);
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && !is_blank(line[i])) program.push_back(line[i++]);
    }
    words.push_back(std::move(program));
    for (;;) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size()) break;
        std::wstring word;
        bool quoted = false;
        while (i < line.size() && (quoted || !is_blank(line[i]))) {
            if (line[i] == L'\\') {
                std::size_t slashes = 0;
                while (i < line.size() && line[i] == L'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < line.size() && line[i] == L'"') {
                    word.append(slashes / 2, L'\\');
                    if (slashes % 2 == 1) {
                        word.push_back(L'"');
                        ++i;
                    }
                } else {
                    word.append(slashes, L'\\');
                }
            } else if (line[i] == L'"') {
                ++i;
                if (quoted && i < line.size() && line[i] == L'"') {
                    word.push_back(L'"');
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else {
                word.push_back(line[i++]);
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace

std::vector<std::optional<std::string>> process_arguments() {
    std::vector<std::optional<std::string>> args;
    for (const std::wstring& word : split_command_line(GetCommandLineW())) {
        args.push_back(from_wide(word));
    }
    return args;
}

std::optional<std::string> current_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return from_wide(buffer);
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

const char* executable_suffix() { return ".exe"; }

}  // namespace platform

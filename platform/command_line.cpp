/*
 * Turns a program name and arguments into one Windows command line, and splits such a line back
 * into words. Both joining functions pass every argument through append_argument, whose escapes
 * split_command_line undoes, so a change to one side needs the matching change to the other. The
 * program name takes a separate path with no escapes, so is_quotable_program must hold before
 * joining.
 */
#include "platform/command_line.h"

#include <utility>

namespace platform {

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Appends `arg` so that split_command_line gives it back unchanged: quoted when it is empty or
// holds a blank or a quote, with backslashes doubled where they precede a quote.
void append_argument(std::wstring& line, std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line.append(arg);
        return;
    }
    line.push_back(L'"');
    for (std::size_t i = 0;; ++i) {
        std::size_t slashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++slashes;
            ++i;
        }
        if (i == arg.size()) {
            // The closing quote comes next, so a trailing run is doubled: `a b\` becomes `"a
            // b\\"`. Left single, the backslash would escape that quote.
            line.append(slashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            // One more than double keeps the quote literal: `\"` is written as three backslashes
            // and the quote.
            line.append(slashes * 2 + 1, L'\\');
        } else {
            line.append(slashes, L'\\');
        }
        line.push_back(arg[i]);
    }
    line.push_back(L'"');
}

}  // namespace

bool is_quotable_program(std::wstring_view program) {
    return program.find(L'"') == std::wstring_view::npos;
}

std::wstring join_command_line(std::wstring_view program, const std::vector<std::wstring>& args) {
    std::wstring line = L"\"";
    line.append(program);
    line.push_back(L'"');
    for (const std::wstring& arg : args) {
        line.push_back(L' ');
        append_argument(line, arg);
    }
    return line;
}

std::wstring join_arguments(const std::vector<std::wstring>& args) {
    std::wstring line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line.push_back(L' ');
        append_argument(line, args[i]);
    }
    return line;
}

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
    // Pushed even when empty, so the result has at least one word.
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
                    // With two backslashes the quote is left at `i`, and the next pass opens or
                    // closes the quoted part with it.
                    if (slashes % 2 == 1) {
                        word.push_back(L'"');
                        ++i;
                    }
                } else {
                    word.append(slashes, L'\\');
                }
            } else if (line[i] == L'"') {
                ++i;
                // `i` is already past the first quote here; a second one adds a quote and leaves
                // the part open.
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

}  // namespace platform

// Temporary directories on Windows: where they are made, paths in any script and past MAX_PATH,
// and a removal that goes through any depth without following a link out of the tree.
#include <gtest/gtest.h>
#include <malloc.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_tree.h"
#include "platform/fs.h"
#include "platform/tempdir.h"
#include "platform/thread.h"
#include "platform/wide_windows.h"
#include "selftest/test_support.h"

namespace {

using selftest::ScopedEnv;
using selftest::ScratchDir;

// Cyrillic, CJK and an emoji.
const std::string NAME_IN_SCRIPTS = "Пример 例子 🎉";

std::wstring system_form(const std::string& path) { return platform::system_path(path).value(); }

bool exists(const std::string& path) {
    return GetFileAttributesW(system_form(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void make_directory(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryW(system_form(path).c_str(), nullptr)) << path;
}

// `directory` with subdirectories named `name` added until the path is longer than `length`.
std::string deep_directory(std::string directory, const std::string& name, std::size_t length) {
    while (directory.size() <= length) {
        directory = platform::join_path(directory, name);
        make_directory(directory);
    }
    return directory;
}

// TMP, TEMP and USERPROFILE, in that order, an empty value counting as unset; the first is
// taken made absolute, without the separator at its end, also past MAX_PATH.
TEST(TempDirWindows, TheVariablesAreReadInOrderAndTakenAbsolute) {
    const std::string current = platform::current_directory().value();
    const std::string long_path = "C:\\" + std::string(300, 'x') + "\\" + NAME_IN_SCRIPTS;
    struct Case {
        std::optional<std::string> tmp, temp, profile;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"C:\\a", "C:\\b", "C:\\c", "C:\\a"},
        {"", "C:\\b\\", "C:\\c", "C:\\b"},
        {std::nullopt, std::nullopt, "C:\\c", "C:\\c"},
        {"C:/" + NAME_IN_SCRIPTS + "/./x/..", std::nullopt, std::nullopt, "C:\\" + NAME_IN_SCRIPTS},
        {NAME_IN_SCRIPTS, std::nullopt, std::nullopt, current + "\\" + NAME_IN_SCRIPTS},
        {long_path, std::nullopt, std::nullopt, long_path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const ScopedEnv tmp("TMP", c.tmp);
        const ScopedEnv temp("TEMP", c.temp);
        const ScopedEnv profile("USERPROFILE", c.profile);
        EXPECT_EQ(platform::temp_directory().value(), c.base);
    }
}

TEST(TempDirWindows, HomesAreMadeAndRemovedInADirectoryInAnyScriptAndPastMaxPath) {
    const ScratchDir scratch;
    const std::string in_scripts = platform::join_path(scratch.path(), NAME_IN_SCRIPTS);
    make_directory(in_scripts);
    const std::string long_base = deep_directory(in_scripts, NAME_IN_SCRIPTS, 300);
    for (const std::string& base : {in_scripts, long_base}) {
        SCOPED_TRACE(base);
        const ScopedEnv tmp("TMP", base);
        const std::string home = platform::create_temp_dir().value();
        EXPECT_EQ(platform::parent_path(home), base);
        EXPECT_EQ(platform::file_kind(home).value(), platform::FileKind::directory);
        const std::string file = platform::join_path(home, "last-seen-version.json");
        ASSERT_TRUE(platform::write_file(file, "{}").has_value());
        EXPECT_EQ(platform::read_file(file).value(), "{}");
        platform::remove_dir_all(home);
        EXPECT_FALSE(exists(home));
    }
}

constexpr unsigned char STACK_PATTERN = 0xA5;
constexpr std::size_t PAINTED_STACK = 512 * 1024;

// Fills `bytes` of this thread's stack below the caller with a pattern (alloca probes it page by
// page, so that the system commits it); where the filled stretch begins.
[[gnu::noinline]] std::uintptr_t paint_stack(std::size_t bytes) {
    auto* area = static_cast<volatile unsigned char*>(alloca(bytes));
    for (std::size_t i = 0; i < bytes; ++i) area[i] = STACK_PATTERN;
    return reinterpret_cast<std::uintptr_t>(area);
}

// How much of the stack `body` used: the filled stretch from its far end to the deepest byte
// that no longer holds the pattern.
std::size_t stack_used_by(const std::function<void()>& body) {
    const auto* area = reinterpret_cast<volatile unsigned char*>(paint_stack(PAINTED_STACK));
    body();
    std::size_t untouched = 0;
    while (untouched < PAINTED_STACK && area[untouched] == STACK_PATTERN) ++untouched;
    return PAINTED_STACK - untouched;
}

// A chain of directories, longer than MAX_PATH, with read-only entries on the way and a link
// that names a file outside the tree: all of it is removed, what the link named is left, and the
// removal of a chain ten times as deep needs no more stack.
TEST(TempDirWindows, RemovalGoesThroughAnyDepthOnBoundedStackAndNeverFollowsALink) {
    const ScratchDir scratch;
    const std::string outside = platform::join_path(scratch.path(), "outside");
    ASSERT_TRUE(platform::write_file(outside, "kept").has_value());
    // The tree, and the stack its removal used.
    const auto remove_chain = [&](int depth) {
        const std::string tree = platform::join_path(scratch.path(), "tree");
        make_directory(tree);
        std::string path = tree;
        std::vector<std::string> read_only;
        for (int level = 1; level <= depth; ++level) {
            path = platform::join_path(path, level == depth / 2 ? NAME_IN_SCRIPTS : "d");
            make_directory(path);
            if (level % 20 == 0) {
                read_only.push_back(platform::join_path(path, "read-only"));
                EXPECT_TRUE(platform::write_file(read_only.back(), "x").has_value());
                read_only.push_back(path);
            }
        }
        for (const std::string& entry : read_only) {
            EXPECT_TRUE(SetFileAttributesW(system_form(entry).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const std::string link = platform::join_path(path, "link");
        // wine claims to make a link but makes none, so the link is checked for.
        const bool linked =
            CreateSymbolicLinkW(system_form(link).c_str(), system_form(outside).c_str(),
                                SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
            exists(link);
        std::size_t used = 0;
        platform::Thread remover = platform::spawn_thread("remover", 1024 * 1024, [&] {
                                       used =
                                           stack_used_by([&] { platform::remove_dir_all(tree); });
                                   }).value();
        EXPECT_FALSE(remover.join());
        EXPECT_FALSE(exists(tree)) << depth;
        EXPECT_EQ(platform::read_file(outside).value(), "kept")
            << (linked ? "" : "(no link could be made here)");
        return std::pair(path.size(), used);
    };
    const auto [shallow_length, shallow_stack] = remove_chain(25);
    const auto [deep_length, deep_stack] = remove_chain(250);
    EXPECT_GT(deep_length, 500u);
    EXPECT_LT(shallow_stack, PAINTED_STACK);
    EXPECT_LE(deep_stack, shallow_stack + 4096) << "the removal's stack grows with the depth";
}

// What cannot be removed (here a file another handle holds without letting it be deleted) stays
// and is said, by its path; everything else goes.
TEST(TempDirWindows, WhatCannotBeRemovedStaysAndIsSaidAndTheRestGoes) {
    const ScratchDir scratch;
    const std::string tree = platform::join_path(scratch.path(), "tree");
    for (const char* folder : {"", "\\a", "\\b", "\\c", "\\c\\d"}) make_directory(tree + folder);
    for (const char* file : {"\\a\\held", "\\b\\file", "\\c\\d\\file", "\\plain"}) {
        ASSERT_TRUE(platform::write_file(tree + file, "x").has_value());
    }
    HANDLE held =
        CreateFileW(system_form(tree + "\\a\\held").c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const platform::Expected<void> removed = platform::remove_dir_all(tree);
    CloseHandle(held);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text, tree + "\\a\\held");
    EXPECT_TRUE(exists(tree + "\\a\\held"));
    for (const char* gone : {"\\b", "\\c", "\\plain"}) EXPECT_FALSE(exists(tree + gone)) << gone;
}

}  // namespace

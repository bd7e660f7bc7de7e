// Where terminal descriptions are looked for, and which file wins.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/home.h"
#include "runner/term/description_search.h"
#include "selftest/test_support.h"
#include "term_test_support.h"

using runner::term::candidate_paths;
using runner::term::find_description_file;
using runner::term::load_description;
using runner::term::search_directories;
using runner::term::SearchSettings;
namespace fs = std::filesystem;

namespace {

// Converts to forward slashes so that the expected lists hold on every platform. Order and repeats
// are kept, since the tests compare both.
std::vector<std::string> strings_of(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.generic_string());
    return out;
}

// A valid description whose `cols` tells the copies apart.
std::string description_bytes(int cols) {
    term_test::Layout layout;
    // Position 0 of the numbers is cols. The names inside stay "fixture" although the tests save
    // the file as "probe", so a lookup depends on the file name alone.
    layout.numbers = {cols};
    return term_test::build(layout);
}

}  // namespace

TEST(TermSearch, DirectoriesComeInTheFixedOrder) {
    struct Case {
        const char* what;
        // Unset and empty are different inputs: an unset TERMINFO_DIRS leaves the home and fixed
        // directories in use, an empty one replaces them.
        std::optional<std::string> terminfo, dirs, home;
        std::vector<std::string> expected;
    };
    // The test does not assign system_directories, so this list has to equal the default of
    // SearchSettings.
    const std::vector<std::string> fixed = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                            "/boot/system/data/terminfo"};
    auto with_fixed = [&](std::vector<std::string> first) {
        first.insert(first.end(), fixed.begin(), fixed.end());
        return first;
    };
    // "/a::/b:" splits into "/a", "", "/b" and "", and each empty entry becomes the shared
    // directory, which therefore appears twice. An empty TERMINFO_DIRS is one empty entry and
    // gives it once.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, "/home/u", with_fixed({"/home/u/.terminfo"})},
        {"no home", std::nullopt, std::nullopt, std::nullopt, with_fixed({})},
        {"TERMINFO first", "/t", std::nullopt, "/home/u", with_fixed({"/t", "/home/u/.terminfo"})},
        {"TERMINFO_DIRS replaces home and fixed ones",
         "/t",
         "/a:/b",
         "/home/u",
         {"/t", "/a", "/b"}},
        {"empty entries mean the shared directory",
         std::nullopt,
         "/a::/b:",
         "/home/u",
         {"/a", "/usr/share/terminfo", "/b", "/usr/share/terminfo"}},
        {"empty TERMINFO_DIRS", std::nullopt, "", "/home/u", {"/usr/share/terminfo"}},
    };
    for (const auto& c : cases) {
        SearchSettings settings;
        settings.terminfo = c.terminfo;
        settings.terminfo_dirs = c.dirs;
        settings.home = c.home;
        EXPECT_EQ(strings_of(search_directories(settings)), c.expected) << c.what;
    }
}

TEST(TermSearch, SettingsComeFromTheEnvironment) {
    auto settings = runner::term::search_settings_from(term_test::env_of(
        {{"TERMINFO", "/t"}, {"TERMINFO_DIRS", "/a"}, {"HOME", "/home/u"}, {"TERM", "x"}}));
    EXPECT_EQ(settings.terminfo, "/t");
    EXPECT_EQ(settings.terminfo_dirs, "/a");
#ifndef _WIN32
    EXPECT_EQ(settings.home, "/home/u");
    // An empty HOME counts as no home at all; otherwise the search would look for .terminfo
    // relative to the current directory.
    EXPECT_EQ(platform::home_directory(term_test::env_of({{"HOME", ""}})), std::nullopt);
#endif
}

TEST(TermSearch, CandidatesUseTheFirstCharacterThenItsHexCode) {
    // 'x' has code 0x78, so the second candidate uses directory "78".
    EXPECT_EQ(strings_of(candidate_paths("/d", "xterm-256color")),
              (std::vector<std::string>{"/d/x/xterm-256color", "/d/78/xterm-256color"}));
    // Case is kept: 'E' has code 0x45, unlike 'e', which would give "65".
    EXPECT_EQ(strings_of(candidate_paths("/d", "Eterm")),
              (std::vector<std::string>{"/d/E/Eterm", "/d/45/Eterm"}));
    // A digit is treated like any other character: '2' has code 0x32, so its directory is "32".
    EXPECT_EQ(strings_of(candidate_paths("/d", "2621")),
              (std::vector<std::string>{"/d/2/2621", "/d/32/2621"}));
    // Names that are not plain file names never leave the database.
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b"})
        EXPECT_TRUE(candidate_paths("/d", name).empty()) << name;
}

// Copies are added from the lowest priority to the highest, each with its own cols value, so each
// new file must take over from the one before. The steps build on each other and cannot be
// reordered.
TEST(TermSearch, FirstFileInSearchOrderWins) {
    const selftest::ScratchDir scratch;
    const fs::path root = scratch.fs_path();
    auto place = [&](const fs::path& directory, const std::string& sub, int cols) {
        term_test::write_file(directory / sub / "probe", description_bytes(cols));
    };
    // Returns the cols value that identifies the copy, 0 when nothing was loaded, whether missing
    // or damaged, and -1 for a description without cols.
    auto cols_found = [&](const SearchSettings& settings) -> int {
        auto d = load_description(settings, "probe");
        return d ? d->number("cols").value_or(-1) : 0;
    };

    SearchSettings settings;
    settings.home = (root / "home").string();
    // Replaces the real system directories, so descriptions installed on the machine cannot affect
    // the result. "missing" is not created, which checks that an absent directory is passed over.
    settings.system_directories = {(root / "etc").string(), (root / "lib").string(),
                                   (root / "share").string(), (root / "missing").string()};
    EXPECT_EQ(cols_found(settings), 0);

    place(root / "share", "p", 5);
    EXPECT_EQ(cols_found(settings), 5);
    // 'p' has code 0x70, so "70" is the hex directory for "probe".
    place(root / "lib", "70", 4);  // hex form in an earlier directory
    EXPECT_EQ(cols_found(settings), 4);
    place(root / "lib", "p", 3);  // first-character form beats hex in the same directory
    EXPECT_EQ(cols_found(settings), 3);
    place(root / "etc", "p", 2);
    EXPECT_EQ(cols_found(settings), 2);
    place(root / "home" / ".terminfo", "p", 1);
    EXPECT_EQ(cols_found(settings), 1);

    // TERMINFO_DIRS replaces the home and fixed directories; TERMINFO comes before it. Its
    // entries are relative to the current directory here, as the colon after a Windows drive
    // letter would split an absolute path.
    struct CurrentDirectory {
        // Initialised before the constructor body changes directory, so it holds the old one.
        // in_root is declared after scratch and so destroyed first, which takes the process out of
        // root before scratch is destroyed.
        fs::path saved = fs::current_path();
        explicit CurrentDirectory(const fs::path& path) { fs::current_path(path); }
        ~CurrentDirectory() { fs::current_path(saved); }
    } in_root(root);
    settings.terminfo_dirs = "dirs1:dirs2";
    // The five copies placed so far are still on disk, but setting TERMINFO_DIRS hides them all.
    EXPECT_EQ(cols_found(settings), 0);
    place(root / "dirs2", "p", 7);
    EXPECT_EQ(cols_found(settings), 7);
    // The hex form in dirs1 beats the first-character form in dirs2: both forms are tried in one
    // directory before the next is searched.
    place(root / "dirs1", "70", 6);
    EXPECT_EQ(cols_found(settings), 6);
    settings.terminfo = (root / "ti").string();
    place(root / "ti", "70", 8);
    EXPECT_EQ(cols_found(settings), 8);

    // A directory where the file should be does not count as the file.
    fs::create_directories(root / "ti" / "p" / "probe");
    // ti/p/probe comes first in the order, but being a directory it is passed over and the copy in
    // ti/70 is still found.
    EXPECT_EQ(cols_found(settings), 8);

    // The first file found is the one read: when it is damaged, later copies are not tried.
    term_test::write_file(root / "ti" / "70" / "probe", "not a description");
    EXPECT_EQ(find_description_file(settings, "probe"), root / "ti" / "70" / "probe");
    // dirs1 and dirs2 still hold valid copies, so 0 shows that loading stopped at the damaged
    // file.
    EXPECT_EQ(cols_found(settings), 0);
}

TEST(TermSearch, EmptyDirectoryEntrySearchesTheSharedDirectory) {
    // Any description installed in the shared directory will do.
    const fs::path shared = "/usr/share/terminfo";
    // Passing an error code makes a missing or unreadable directory end the loop instead of
    // throwing, and the test is then skipped.
    std::error_code error;
    std::optional<fs::path> sample;
    for (fs::recursive_directory_iterator it(shared, error), end; !error && it != end;
         it.increment(error)) {
        // Depth 1 means a file directly inside a subdirectory, the only place where a candidate
        // path can point.
        if (it->is_regular_file(error) && it.depth() == 1) {
            sample = it->path();
            break;
        }
    }
    if (!sample) GTEST_SKIP() << "no descriptions in " << shared;
    const std::string name = sample->filename().string();
    SearchSettings settings;
    // With no system directories and no home set, the name can be found only through the empty
    // entries of TERMINFO_DIRS.
    settings.system_directories = {};
    settings.terminfo_dirs = ":";
    auto found = find_description_file(settings, name);
    ASSERT_TRUE(found.has_value()) << name;
    // Removing the file name and then its one-character or hex directory must leave the shared
    // directory.
    EXPECT_EQ(found->parent_path().parent_path(), shared);
    settings.terminfo_dirs = "/nonexistent-terminfo";
    // The counter-check: the same name is not found once the empty entries are gone.
    EXPECT_EQ(find_description_file(settings, name), std::nullopt);
}

#ifndef _WIN32
#include <sys/stat.h>

TEST(TermSearch, SpecialFileInPlaceOfADescriptionFailsWithoutBlocking) {
    const selftest::ScratchDir scratch;
    fs::create_directories(scratch.fs_path() / "p");
    const fs::path fifo = scratch.fs_path() / "p" / "probe";
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A valid copy in the hex directory, next in the order after the FIFO, which would give a
    // result if loading fell back to it.
    term_test::write_file(scratch.fs_path() / "70" / "probe", description_bytes(3));
    SearchSettings settings;
    settings.terminfo = scratch.path();
    settings.system_directories = {};
    // Unlike a directory, a FIFO counts as the file found, so the search ends here.
    EXPECT_EQ(find_description_file(settings, "probe"), fifo);
    // Loading must return nothing, without waiting on the FIFO and without trying the copy in
    // "70".
    EXPECT_EQ(load_description(settings, "probe"), std::nullopt);
}
#endif

// Temporary directories: names, retries on collisions, reseeding, errors with their path, and
// their removal: of any depth, with any descriptor budget, on the tree's own mount, past what
// cannot be removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <vector>

#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/tempdir.h"
#include "platform/thread.h"
#include "runner/render.h"
#include "selftest/child_run.h"
#include "selftest/test_support.h"

namespace {

using platform::ErrorKind;
using platform::IoError;

// Creation runs here against scripted steps, so the test decides which names collide, which error
// comes back and which random bits are drawn. The three lambdas of TempDirSteps make the
// directory, give random bits and reseed; they keep their counts in locals captured by reference,
// which are read after the call. Later tests use the real environment and file system for the
// choice of the base directory. The removal tests build trees in a scratch directory and compare
// the count of open descriptors from before and after.
TEST(TempDir, RetriesCollisionsAndReseedsBeforeTheFourthAttempt) {
    std::vector<std::string> tried;
    // The value -1 stands for no reseeding at all, so the check for 3 also fails when the lambda
    // is not called.
    int reseeded_after = -1;
    std::uint64_t counter = 0;
    const platform::TempDirSteps steps{
        [&](const std::string& path) -> platform::Expected<void> {
            // The path is noted before the answer is chosen, so attempts that collide are counted
            // too.
            tried.push_back(path);
            // The size already includes the current path: attempts 1 to 4 collide and the fifth
            // succeeds.
            if (tried.size() < 5) return platform::Unexpected(IoError::from_os(EEXIST));
            return {};
        },
        [&] { return 0x0123456789ABCDEFULL * ++counter; },
        [&] { reseeded_after = static_cast<int>(tried.size()); }};
    const platform::Expected<std::string> made = platform::create_temp_dir_in("/base", steps);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(tried.size(), 5u);
    EXPECT_EQ(made.value(), tried.back());
    // Three paths had been tried when the reseeding ran, so it came between the third and the
    // fourth attempt. A second reseeding after the fourth would have overwritten the value with 4.
    EXPECT_EQ(reseeded_after, 3);
    for (const std::string& path : tried) {
        // regex_match needs the whole path to fit: the base, a slash, ".tmp" and exactly six
        // letters or digits.
        EXPECT_TRUE(std::regex_match(path, std::regex("/base/\\.tmp[A-Za-z0-9]{6}"))) << path;
    }
}

TEST(TempDir, GivesUpAfter65536CollisionsWithTheBaseDirectory) {
    int attempts = 0;
    int reseeds = 0;
    const platform::TempDirSteps steps{
        [&](const std::string&) -> platform::Expected<void> {
            ++attempts;
            // Odd attempts answer EEXIST and even ones EADDRINUSE, so both must count as a
            // collision for the run to reach its limit.
            return platform::Unexpected(IoError::from_os(attempts % 2 ? EEXIST : EADDRINUSE));
        },
        [] { return std::uint64_t{42}; }, [&] { ++reseeds; }};
    const platform::Expected<std::string> made = platform::create_temp_dir_in("/base", steps);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(attempts, 65536);
    // However long the collisions go on, the random source is reseeded once.
    EXPECT_EQ(reseeds, 1);
    // No single name is to blame here, so the error carries the base directory. Its kind is
    // AlreadyExists although the last attempt, an even one, answered EADDRINUSE.
    EXPECT_EQ(
        runner::debug(made.error()),
        "Custom { kind: AlreadyExists, error: PathError { path: \"/base\", err: Custom { kind: "
        "AlreadyExists, error: \"too many temporary files exist\" } } }");
}

TEST(TempDir, AnyOtherErrorEndsAtOnceWithThePathConcerned) {
    std::string tried;
    const platform::TempDirSteps steps{[&](const std::string& path) -> platform::Expected<void> {
                                           // The name is made up during creation, so it is kept
                                           // for building the expected message below.
                                           tried = path;
                                           return platform::Unexpected(IoError::from_os(EACCES));
                                       },
                                       [] { return std::uint64_t{7}; }, [] {}};
    const platform::Expected<std::string> made = platform::create_temp_dir_in("/locked", steps);
    ASSERT_FALSE(made.has_value());
    // The outer error repeats the kind of the system error and adds the full path that was tried,
    // not just "/locked".
    EXPECT_EQ(
        runner::debug(made.error()),
        "Custom { kind: PermissionDenied, error: PathError { path: \"" + tried +
            "\", err: Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" } } }");
}

// Random bits whose low six bits name no character (62, 63) are drawn again.
TEST(TempDir, NamesUseEachOfTheSixtyTwoCharactersAndNothingElse) {
    std::string name;
    std::uint64_t next = 0;
    const platform::TempDirSteps steps{[&](const std::string& path) -> platform::Expected<void> {
                                           // The last six characters are the random part; the
                                           // ".tmp" before them is fixed and would add letters
                                           // that were not drawn.
                                           name = path.substr(path.size() - 6);
                                           return {};
                                       },
                                       [&] {
                                           // Bytes 0..7 of each word: 62, 63, then indexes.
                                           std::uint64_t word = 62 | (63 << 8);
                                           // Six successive indexes go into bytes 2 to 7, so the
                                           // first word holds 0 to 5 and the next 6 to 11. The
                                           // counter runs on across words and wraps after 61.
                                           for (int k = 2; k < 8; ++k)
                                               word |= ((next++ % 62) << (8 * k));
                                           return word;
                                       },
                                       [] {}};
    std::set<char> seen;
    // Eleven names of six characters take 66 indexes, enough to go through all 62; ten names would
    // stop at 60.
    for (int k = 0; k < 11; ++k) {
        ASSERT_TRUE(platform::create_temp_dir_in("/b", steps).has_value());
        seen.insert(name.begin(), name.end());
    }
    // A std::set of char iterates in ascending order, which in ASCII puts digits first, then
    // capitals, then small letters.
    EXPECT_EQ(std::string(seen.begin(), seen.end()),
              "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

TEST(TempDir, TheTemporaryDirectoryIsMadeAbsolute) {
    const selftest::ScopedEnv tmpdir("TMPDIR", "relative/dir");
    const std::string base = platform::temp_directory().value();
    EXPECT_EQ(base, std::filesystem::current_path().string() + "/relative/dir");
}

// The directory comes from TMPDIR, TMP, TEMP and TEMPDIR in that order (an empty value counting
// as unset), else /tmp; an unusable one fails the creation with its path, whichever variable
// named it.
TEST(TempDir, TheVariablesAreReadInOrderAndAnUnusableOneFailsWithItsPath) {
    // std::nullopt leaves a variable unset, while an empty string sets it to nothing. The fourth
    // case shows that both are passed over: two empty values lead on to "/c".
    struct Case {
        std::optional<std::string> tmpdir, tmp, temp, tempdir;
        std::string base;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/tmp"},
        {"/a", "/b", "/c", "/d", "/a"},
        {std::nullopt, "/b", "/c", "/d", "/b"},
        {"", "", "/c", "/d", "/c"},
        {std::nullopt, std::nullopt, std::nullopt, "/d", "/d"},
    };
    for (const Case& c : cases) {
        // All four variables are given in every round, so none that the test process inherited can
        // decide the result.
        const selftest::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        const selftest::ScopedEnv tmp("TMP", c.tmp);
        const selftest::ScopedEnv temp("TEMP", c.temp);
        const selftest::ScopedEnv tempdir("TEMPDIR", c.tempdir);
        EXPECT_EQ(platform::temp_directory().value(), c.base);
    }
    const selftest::ScratchDir scratch;
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        SCOPED_TRACE(variable);
        const selftest::ScopedEnv tmpdir("TMPDIR", std::nullopt);
        const selftest::ScopedEnv tmp("TMP", std::nullopt);
        const selftest::ScopedEnv temp("TEMP", std::nullopt);
        const selftest::ScopedEnv tempdir("TEMPDIR", std::nullopt);
        // This has to follow the four lines that unset the variables, or the chosen one would be
        // cleared again.
        const selftest::ScopedEnv chosen(variable, scratch / "missing");
        const auto made = platform::create_temp_dir();
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().kind, platform::ErrorKind::NotFound);
        // The error's text is the path of the directory that could not be made, so its parent is
        // the missing base.
        EXPECT_EQ(platform::parent_path(made.error().text), scratch / "missing");
    }
}

}  // namespace

namespace removal {

// Makes a chain of `depth` directories under `root`, each holding a file, one descriptor at a time
// (the chain's path is far longer than any path the system takes at once).
void make_chain(const std::string& root, int depth) {
    platform::Handle dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir.valid());
    for (int level = 0; level < depth; ++level) {
        // Names are resolved relative to the open directory, so the system sees just "d" at any
        // depth. At 10000 levels the full path would add 20000 characters.
        ASSERT_EQ(::mkdirat(dir.get(), "d", 0700), 0);
        platform::Handle file(::openat(dir.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(file.valid());
        // The argument is evaluated before reset runs, so the parent's descriptor is still open
        // while the child is looked up through it.
        dir.reset(::openat(dir.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(dir.valid());
    }
}

// Sets this process's limit of open descriptors for one scope.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        // Only the soft limit is changed in the copy. The hard limit stays, which lets the
        // destructor raise the soft one again without privileges.
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

  private:
    rlimit saved_{};
};

// A chain far deeper than the descriptors a process may hold, removed on a thread with a test's
// smallest stack: all of it goes, and no descriptor stays open.
TEST(TempDirRemoval, AChainOfAnyDepthGoesWithBoundedDescriptorsAndStack) {
    const selftest::ScratchDir scratch;
    const std::string home = scratch / "home";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    make_chain(home, 10000);
    const std::size_t open_before = selftest::open_descriptors();
    {
        // With 5 descriptors open the limit becomes 21, so holding one for each of the 10000
        // levels would soon fail. The inner block ends the limit before the checks below run.
        const DescriptorLimit limit(open_before + 16);
        // Spread over 10000 levels, 512 KiB is about 52 bytes each, too little for a recursive
        // call per level.
        auto remover =
            platform::spawn_thread("remover", 512 * 1024, [&] { platform::remove_dir_all(home); });
        ASSERT_TRUE(remover.has_value());
        // The join has to come before the checks, and before `home` goes away, since the thread
        // holds it by reference.
        EXPECT_FALSE(remover.value().join());
    }
    EXPECT_FALSE(std::filesystem::exists(home));
    EXPECT_EQ(selftest::open_descriptors(), open_before);
}

// A bushy tree, with files, links and empty directories at every level: removing it leaves no
// descriptor open.
TEST(TempDirRemoval, RemovingATreeKeepsNoDescriptorOpen) {
    const selftest::ScratchDir scratch;
    const std::filesystem::path home = scratch.fs_path() / "home";
    for (const char* dir : {"a/b/c", "a/b/d", "a/e", "f/g/h/i", "j"}) {
        std::filesystem::create_directories(home / dir);
        (void)platform::write_file((home / dir / "file").string(), "x");
        // The link leads to the scratch directory that contains `home` itself, so a removal that
        // followed it would leave the tree and come round to it again.
        std::filesystem::create_directory_symlink(scratch.fs_path(), home / dir / "out");
    }
    const std::size_t open_before = selftest::open_descriptors();
    platform::remove_dir_all(home.string());
    EXPECT_FALSE(std::filesystem::exists(home));
    EXPECT_EQ(selftest::open_descriptors(), open_before);
    EXPECT_TRUE(std::filesystem::exists(scratch.fs_path()));
}

// A directory held since it was made goes with no descriptor to spare when it holds only files and
// empty directories; one not held goes then when it is empty.
TEST(TempDirRemoval, ANearlyEmptyHomeGoesWithNoDescriptorToSpare) {
    const selftest::ScratchDir scratch;
    struct Case {
        bool held;
        std::vector<std::string> files, folders;
    };
    const std::vector<Case> cases = {
        {true, {"last-seen-version.json", ".standin-runs"}, {"empty", "also-empty"}},
        {true, {}, {}},
        {false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " " << c.files.size());
        const std::string home = scratch / "home";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        for (const std::string& file : c.files) {
            selftest::write_file(std::filesystem::path(home) / file, "x");
        }
        for (const std::string& folder : c.folders) {
            ASSERT_EQ(::mkdir((home + "/" + folder).c_str(), 0700), 0);
        }
        platform::Handle held = c.held ? platform::hold_directory(home) : platform::Handle();
        ASSERT_EQ(held.valid(), c.held);
        platform::Expected<void> removed;
        {
            // Every descriptor taken: the limit is the lowest one free now.
            const int lowest_free = ::dup(0);
            ::close(lowest_free);
            const DescriptorLimit limit(static_cast<rlim_t>(lowest_free));
            const int spare = ::dup(0);
            ASSERT_LT(spare, 0) << "a descriptor was still free";
            removed = platform::remove_dir_all(home, std::move(held));
        }
        EXPECT_TRUE(removed) << runner::debug(removed.error());
        EXPECT_FALSE(std::filesystem::exists(home));
    }
}

// Another file system mounted inside the tree (a bind mount of a folder of the same one) is left
// alone, and so is the folder it is mounted on: what it shows stays, everything else goes, and
// the error names the mount.
TEST(TempDirRemoval, AMountInsideTheTreeIsLeftAloneAndSaid) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const selftest::ScratchDir scratch, outside;
    selftest::write_file(outside.fs_path() / "kept", "kept");
    const std::string tree = scratch / "tree";
    selftest::write_file(std::filesystem::path(tree) / "a/file", "x");
    selftest::write_file(std::filesystem::path(tree) / "z/file", "x");
    std::filesystem::create_directories(tree + "/a/mount");
    if (::mount(outside.path().c_str(), (tree + "/a/mount").c_str(), nullptr, MS_BIND, nullptr) !=
        0) {
        GTEST_SKIP() << "the system refused the bind mount: " << std::strerror(errno);
    }
    const platform::Expected<void> removed = platform::remove_dir_all(tree);
    const bool mounted = ::umount((tree + "/a/mount").c_str()) == 0;
    EXPECT_TRUE(mounted) << "the mount went with the tree";
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text, tree + "/a/mount");
    EXPECT_EQ(runner::plain(*removed.error().inner),
              "another file system is mounted here, and is left alone");
    EXPECT_EQ(selftest::read_file(outside.fs_path() / "kept"), "kept");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        left.push_back(std::filesystem::relative(entry.path(), tree).string());
    }
    EXPECT_EQ(left, (std::vector<std::string>{"a", "a/mount"}));
}

// As an ordinary user, folders that user cannot enter (made by another) stay, and everything
// else goes: the folder first in the order of the removal as well as the last.
TEST(TempDirRemoval, AFolderThatCannotBeEnteredDoesNotStopTheRest) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
    const selftest::ScratchDir scratch;
    const std::filesystem::path tree = scratch.fs_path() / "tree";
    for (const char* folder : {"a-locked", "m1/deep", "m2", "m3/deeper/still", "z-locked"}) {
        selftest::write_file(tree / folder / "file", "x");
    }
    selftest::write_file(tree / "plain", "x");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(tree.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
    for (const char* locked : {"a-locked", "z-locked"}) {
        ASSERT_EQ(::chown((tree / locked).c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod((tree / locked).c_str(), 0700), 0);
    }
    const selftest::ChildResult run =
        selftest::run_child({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                             selftest::BINARY_DIR + "/pfr_platform_probe", "remove", tree});
    EXPECT_EQ(run.out, "left " + (tree / "z-locked").string() + ": Permission denied\n") << run.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        left.push_back(std::filesystem::relative(entry.path(), tree).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"a-locked", "a-locked/file", "z-locked", "z-locked/file"}));
}

}  // namespace removal

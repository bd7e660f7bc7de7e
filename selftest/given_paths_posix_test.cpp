// The paths the suite is told to write (the JUnit file, the premature-exit file, the shard status
// file, the log file) are written through whatever stands there, as any writer's open would: a
// link keeps pointing where it did and its target gets the bytes, a FIFO stays a FIFO and its
// reader gets them, a device stays a device. Only a regular file, or nothing, is replaced whole,
// and only a regular file the run made is removed. The devices are the tests' own nodes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "selftest/suite_runs.h"

namespace selftest {
namespace {

namespace fs = std::filesystem;

// The text without what differs from run to run: times.
std::string without_times(const std::string& text) {
    return std::regex_replace(text, std::regex("(finished in |time=\")[0-9.]+"), "$1X");
}

SuiteRun run_with(std::vector<platform::EnvChange> env, const std::vector<std::string>& args = {}) {
    env.push_back({"TEST_BIN_EXE_vorn", STANDIN});
    std::vector<std::string> command = {"--test-threads", "1"};
    command.insert(command.end(), args.begin(), args.end());
    return run_suite(SUITE, std::move(env), command);
}

// The JUnit document of a passing run, as --format junit writes it.
const std::string& junit_document() {
    static const std::string document = without_times(
        run_with({{"TESTRUN_BOOTSTRAP", "1"}}, {"-Z", "unstable-options", "--format", "junit"})
            .out);
    return document;
}

// A FIFO and a process that reads it to its end into a file.
class ReadFifo {
  public:
    explicit ReadFifo(const ScratchDir& dir)
        : path_(dir / "fifo"), read_into_(dir / "read"), made_(::mkfifo(path_.c_str(), 0600) == 0) {
        reader_ = platform::spawn_child("/bin/sh",
                                        {"-c", "exec cat \"$0\" >\"$1\"", path_, read_into_}, {});
    }
    ~ReadFifo() {
        if (reader_) reader_.value().process.kill();
    }
    const std::string& path() const { return path_; }
    // What the reader read once a writer closed the FIFO; nothing when none did within ten seconds.
    std::optional<std::string> read() {
        if (!made_ || !reader_) return std::nullopt;
        platform::ChildProcess& reader = reader_.value().process;
        ChildWatchdog watchdog(reader, std::chrono::seconds(10));
        (void)reader.wait();
        if (watchdog.stop()) return std::nullopt;
        return read_file(read_into_);
    }

  private:
    std::string path_;
    std::string read_into_;
    bool made_;
    platform::Expected<platform::SpawnedChild> reader_ =
        platform::Unexpected(platform::IoError::of_kind(platform::ErrorKind::Other));
};

bool is_fifo(const std::string& path) {
    return fs::symlink_status(path).type() == fs::file_type::fifo;
}

bool is_link_to(const std::string& path, const std::string& target) {
    return fs::is_symlink(path) && fs::read_symlink(path) == target;
}

// A link to a file in another folder: the link stays and the file gets what is written.
TEST(GivenPaths, ALinkStaysALinkAndItsTargetGetsWhatIsWritten) {
    const ScratchDir dir, elsewhere;
    const std::string target = elsewhere / "file", link = dir / "given";
    write_file(target, "old\n");
    fs::create_symlink(target, link);

    const SuiteRun junit = run_with({{"XML_OUTPUT_FILE", link}});
    EXPECT_EQ(junit.status.code, 0u) << junit.out;
    EXPECT_TRUE(is_link_to(link, target));
    EXPECT_EQ(without_times(read_file(target)), junit_document());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"given"}) << "a part was left";

    const SuiteRun logged = run_with({}, {"--logfile", link});
    EXPECT_EQ(logged.status.code, 0u) << logged.out;
    EXPECT_TRUE(is_link_to(link, target));
    EXPECT_EQ(read_file(target).rfind("ok ", 0), 0u) << read_file(target);

    // The status file's target is touched, its content kept; the premature-exit file's target is
    // made empty, and at the end the link, which the run did not make, stays.
    fs::last_write_time(target, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto an_hour_ago = fs::last_write_time(target);
    const SuiteRun status = run_with({{"TEST_SHARD_STATUS_FILE", link}});
    EXPECT_EQ(status.status.code, 0u) << status.out;
    EXPECT_TRUE(is_link_to(link, target));
    EXPECT_GT(fs::last_write_time(target), an_hour_ago);
    EXPECT_EQ(read_file(target).rfind("ok ", 0), 0u);

    const SuiteRun premature = run_with({{"TEST_PREMATURE_EXIT_FILE", link}});
    EXPECT_EQ(premature.status.code, 0u) << premature.out;
    EXPECT_TRUE(is_link_to(link, target));
    EXPECT_EQ(read_file(target), "");
}

// A link to the run's own standard output, as /dev/stdout is: the JUnit document and the log
// lines come out on it, after or among the report's lines.
TEST(GivenPaths, ALinkToStandardOutputGetsTheDocumentAfterTheReport) {
    const ScratchDir dir;
    const std::string link = dir / "stdout";
    fs::create_symlink("/proc/self/fd/1", link);
    const SuiteRun plain = run_with({});
    const SuiteRun junit = run_with({{"XML_OUTPUT_FILE", link}});
    EXPECT_EQ(junit.status.code, 0u) << junit.out;
    EXPECT_EQ(without_times(junit.out), without_times(plain.out) + junit_document());
    EXPECT_TRUE(is_link_to(link, "/proc/self/fd/1"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"stdout"}) << "a part was left";

    const SuiteRun logged = run_with({}, {"--logfile", link});
    EXPECT_EQ(logged.status.code, 0u) << logged.out;
    EXPECT_NE(logged.out.find("test result: ok."), std::string::npos) << logged.out;
    EXPECT_NE(logged.out.find("\nok " + suite_scenarios().front()), std::string::npos)
        << logged.out;
}

// A FIFO: its reader gets the document (or, for the premature-exit file, the end of what was
// never written), and it is still a FIFO when the run ends. The status file's FIFO is never
// opened, so a FIFO nobody reads holds nothing up.
TEST(GivenPaths, AFifoStaysAFifoAndItsReaderGetsWhatIsWritten) {
    {
        const ScratchDir dir;
        ReadFifo fifo(dir);
        const SuiteRun run = run_with({{"XML_OUTPUT_FILE", fifo.path()}});
        EXPECT_EQ(run.status.code, 0u) << run.out;
        EXPECT_EQ(without_times(fifo.read().value_or("nothing was read")), junit_document());
        EXPECT_TRUE(is_fifo(fifo.path()));
    }
    {
        const ScratchDir dir;
        ReadFifo fifo(dir);
        const SuiteRun run = run_with({{"TEST_PREMATURE_EXIT_FILE", fifo.path()}});
        EXPECT_EQ(run.status.code, 0u) << run.out;
        EXPECT_EQ(fifo.read(), std::optional<std::string>(""));
        EXPECT_TRUE(is_fifo(fifo.path())) << "the FIFO was removed";
    }
    const ScratchDir dir;
    const std::string unread = dir / "unread";
    ASSERT_EQ(::mkfifo(unread.c_str(), 0600), 0);
    const SuiteRun run = run_with({{"TEST_SHARD_STATUS_FILE", unread}});
    EXPECT_EQ(run.status.code, 0u) << run.out;
    EXPECT_TRUE(is_fifo(unread));
}

// The tests' own device nodes: a copy of the null device stays a device whatever the run writes
// to it or would remove, and a copy of the full device, which refuses every write, makes the run
// fail as a file that cannot be written does.
TEST(GivenPaths, ADeviceStaysADeviceAndAWriteItRefusesIsAnError) {
    const ScratchDir dir;
    const std::string null = dir / "null", full = dir / "full";
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "device nodes cannot be made here (it takes root): " << strerror(errno);
    }
    const auto is_device = [](const std::string& path, unsigned minor_number) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
               ::major(info.st_rdev) == 1 && ::minor(info.st_rdev) == minor_number;
    };
    for (const char* variable :
         {"XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE", "TEST_SHARD_STATUS_FILE"}) {
        SCOPED_TRACE(variable);
        const SuiteRun run = run_with({{variable, null}});
        EXPECT_EQ(run.status.code, 0u) << run.out;
        EXPECT_TRUE(is_device(null, 3)) << "the device was replaced or removed";
    }
    const SuiteRun logged = run_with({}, {"--logfile", null});
    EXPECT_EQ(logged.status.code, 0u) << logged.out;
    EXPECT_TRUE(is_device(null, 3));
    EXPECT_EQ(dir.entries().size(), 2u) << "a part was left";

    const ChildResult refused = run_child(
        {SUITE}, suite_environment({{"XML_OUTPUT_FILE", full}, {"TEST_BIN_EXE_vorn", STANDIN}}));
    EXPECT_EQ(refused.status.code, 101u) << refused.out;
    EXPECT_EQ(refused.err, "error: cannot write the JUnit document to `" + full +
                               "`: Os { code: 28, kind: StorageFull, message: \"No space left on "
                               "device\" }\n");
    EXPECT_TRUE(is_device(full, 7));
}

}  // namespace
}  // namespace selftest

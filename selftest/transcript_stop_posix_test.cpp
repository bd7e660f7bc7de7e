// What a stop writes of a scenario's launch, as the order of the stop and of the launch's end
// decides it. Each case runs in a child process (a death test), since a stop ends the process:
// there the stop request is taken while the test holds the output turn, which holds the stop up
// until the launch has ended, or not, as the case wants.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/early_end.h"
#include "platform/fs.h"
#include "selftest/test_support.h"
#include "tests/transcript.h"

namespace selftest {
namespace {

// A folder that the child's clean-up knows nothing of: a ScratchDir would be among the
// temporary directories that the child, a copy of this process, removes as it ends.
class PlainDir {
  public:
    PlainDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pfr-stop-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    PlainDir(const PlainDir&) = delete;
    PlainDir& operator=(const PlainDir&) = delete;
    ~PlainDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

platform::ByteBuffer bytes_of(std::string_view text) {
    platform::ByteBuffer bytes;
    std::memcpy(bytes.room_for(text.size()), text.data(), text.size());
    bytes.commit(text.size());
    return bytes;
}

// A launch whose tool exited with status 3, having printed a line on each output.
platform::Expected<platform::ChildOutput> exited_with_3() {
    platform::ChildOutput output;
    output.status.code = 3;
    output.stdout_bytes = bytes_of("printed\n");
    output.stderr_bytes = bytes_of("said\n");
    return output;
}

enum class LaunchEnds { before_the_stop, once_the_stop_began };

// Records a launch in `home`, sends this process SIGTERM while holding the output turn, so that
// the stop waits, and once the stop has begun lets it go on; the launch ends before the signal
// or after the stop began, as `ends` says. A failure written after the stop began would leave
// the file `failure_written`.
[[noreturn]] void stop_around_a_launch(const std::string& home, const std::string& outputs,
                                       LaunchEnds ends, const std::string& failure_written) {
    platform::set_stop_wait_for_output(std::chrono::minutes(1));
    platform::clean_up_on_stop_requests();
    // Never destroyed: the stop, which writes it, ends the process.
    auto* record = new transcript::ScenarioTranscript("scenario", outputs);
    (void)record->start_launch(home, {"vorn", "hook-check"}, {}, "{}");
    if (ends == LaunchEnds::before_the_stop) record->finish_launch(exited_with_3());
    {
        const platform::OutputTurn turn;
        ::kill(::getpid(), SIGTERM);
        while (!platform::stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ends == LaunchEnds::once_the_stop_began) record->finish_launch(exited_with_3());
        if (record->write_after_failure()) (void)platform::write_file(failure_written, "");
    }
    for (;;) ::pause();
}

// A launch that ends once the stop has begun (its signal or event may have reached the tool too)
// is written as it ended, its status saying that the run was stopped meanwhile; one that ended
// before the stop came is no launch the stop cut short, and nothing is written. Once the stop has
// begun, a failure writes nothing.
TEST(TranscriptStop, ALaunchThatEndsOnceTheStopBeganIsWrittenAndOneThatEndedBeforeIsNot) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const LaunchEnds ends : {LaunchEnds::once_the_stop_began, LaunchEnds::before_the_stop}) {
        const bool after = ends == LaunchEnds::once_the_stop_began;
        SCOPED_TRACE(after ? "ends once the stop began" : "ends before the stop");
        const PlainDir home, outputs, notes;
        ASSERT_FALSE(home.path().empty() || outputs.path().empty() || notes.path().empty());
        EXPECT_EXIT(stop_around_a_launch(home.path(), outputs.path(), ends, notes / "failure"),
                    testing::KilledBySignal(SIGTERM), "");
        EXPECT_FALSE(std::filesystem::exists(notes / "failure"));
        if (!after) {
            EXPECT_FALSE(std::filesystem::exists(outputs / "scenario"));
            continue;
        }
        const std::string launch = outputs / "scenario/launch-1";
        EXPECT_EQ(read_file(launch + "/status.txt"),
                  "ExitStatus(ExitStatus(3))\nthe run was stopped by SIGTERM while the launch was "
                  "under way\n");
        EXPECT_EQ(read_file(launch + "/stdout.txt"), "printed\n");
        EXPECT_EQ(read_file(launch + "/stderr.txt"), "said\n");
        const std::string readme = read_file(outputs / "scenario/README.txt");
        EXPECT_EQ(readme.substr(0, readme.find('\n')),
                  "The run was stopped by SIGTERM during launch 1 of the tool in the scenario "
                  "scenario.");
    }
}

}  // namespace
}  // namespace selftest

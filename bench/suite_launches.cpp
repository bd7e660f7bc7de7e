// The suite against the bare launches it makes: `primer_first_run --test-threads 1` and a minimal
// program that performs the same eight launches of the stand-in tool (same payloads, fresh
// homes, same environment) and nothing else, timed side by side, alternating, in one run.
// Goal: the suite takes at most 1.05 times as long as the loop.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/self.h"
#include "platform/tempdir.h"
#include "platform/thread.h"

namespace {

const std::string BUILD = PFR_BINARY_DIR;

struct Launch {
    const char* payload;
    bool seeded;     // the home holds the sentinel before the launch
    bool same_home;  // the launch reuses the home of the one before
    bool guard;      // VORN_ECHO_COMMUNE=1
};

// The eight launches of the seven scenarios, in registry order.
const Launch LAUNCHES[] = {
    {"{\"session_id\":\"sess-perchless\"}", false, false, false},
    {"{\"session_id\":\"sess-no-perch\"}", false, false, false},
    {"{\"session_id\":\"sess-verbatim\"}", false, false, false},
    {"{\"session_id\":\"sess-twice\"}", false, false, false},
    {"{\"session_id\":\"sess-twice\"}", false, true, false},
    {"{\"session_id\":\"sess-already-primed\"}", true, false, false},
    {"{\"session_id\":\"sess-parent\",\"agent_id\":\"sub-1\"}", false, false, false},
    {"{\"session_id\":\"sess-echo\"}", false, false, true},
};

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// The bare launches: a fresh home, the tool's environment, the payload written, the outputs read
// in turn (they are small), the exit awaited, the home removed.
void launch_loop() {
    std::string home;
    for (const Launch& launch : LAUNCHES) {
        if (!launch.same_home) {
            if (!home.empty()) platform::remove_dir_all(home);
            home = platform::create_temp_dir().value();
        }
        if (launch.seeded) {
            check(platform::write_file(home + "/last-seen-version.json", "{\"version\":\"9.9.9\"}")
                      .has_value(),
                  "seed");
        }
        std::vector<platform::EnvChange> env = {{"QRB_HOME", home},
                                                {"DEVADI_PLUGIN_ROOT", home},
                                                {"HOME", home},
                                                {"USERPROFILE", home},
                                                {"QRB_OVERRIDE_PKG_VERSION", "9.9.9"},
                                                {"QRB_TRAMPOLINE_GUARD", "1"},
                                                {"VORN_ECHO_COMMUNE", std::nullopt},
                                                {"VORN_SESSION_ID", std::nullopt},
                                                {"VORN_HANDOFF_CHILD", std::nullopt},
                                                {"VORN_SKIP_RESUME", std::nullopt}};
        if (launch.guard) env.push_back({"VORN_ECHO_COMMUNE", "1"});
        auto child = platform::spawn_child(BUILD + "/vorn", {"hook-check"}, env);
        check(child.has_value(), "spawn");
        (void)child.value().stdin_pipe.write_all(launch.payload);
        child.value().stdin_pipe.close();
        (void)child.value().stdout_pipe.read_to_end();
        (void)child.value().stderr_pipe.read_to_end();
        check(child.value().process.wait().value().success(), "exit status");
    }
    platform::remove_dir_all(home);
}

platform::Thread start_thread(std::string name, std::function<void()> body) {
    return platform::spawn_thread(std::move(name), 0, std::move(body)).value();
}

double time_program(const std::vector<std::string>& command) {
    return bench::seconds_of([&] {
        auto output = platform::run_child(command, {}, "", start_thread);
        check(output.has_value() && output.value().status.success(), command.front().c_str());
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--loop") == 0) {
        launch_loop();
        return 0;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::string self = platform::current_executable_path().value();
    std::vector<double> suite, loop;
    for (int k = 0; k < rounds; ++k) {
        // Alternating which goes first, so that neither always runs on a warmer machine.
        if (k % 2 == 0)
            suite.push_back(time_program({BUILD + "/primer_first_run", "--test-threads", "1"}));
        loop.push_back(time_program({self, "--loop"}));
        if (k % 2 == 1)
            suite.push_back(time_program({BUILD + "/primer_first_run", "--test-threads", "1"}));
    }
    const double s = bench::median(suite), l = bench::median(loop);
    std::printf("primer_first_run --test-threads 1: median %.2f ms over %d runs\n", s * 1e3,
                rounds);
    std::printf("eight bare launches of the tool:   median %.2f ms over %d runs\n", l * 1e3,
                rounds);
    std::printf("ratio %.3f (goal: at most 1.05)\n", s / l);
    return 0;
}

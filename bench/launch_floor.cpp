// The floor under the suite's cost: a program that does only the launches of the stand-in tool
// that the scenarios make, with nothing of the runner around them. Per round: a fresh temporary
// home for each scenario (seeded with the sentinel where the scenario seeds it), the scenarios'
// environment changes and payloads, posix_spawn with three close-on-exec pipes, the payload
// written, both outputs drained with poll from this one thread, the child reaped and the home
// removed. With --structure, the same launches keep the structure the suite must have: each
// scenario on a thread of its own, and per launch a thread that writes the payload and one that
// drains each output (plain blocking reads), as small as the suite's helpers; nothing else.
//
//     bench_launch_floor [--structure] TOOL   (TOOL: the stand-in; exit status 0 when every
//                                             launch succeeded)
//     bench_launch_floor --scenarios          (prints how many scenarios LAUNCHES stands for)
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

struct Launch {
    const char* payload;
    bool seeded;     // the home holds the sentinel before the launch
    bool same_home;  // the launch reuses the home of the one before
    bool guard;      // VORN_ECHO_COMMUNE=1
};

// The launches of the scenarios, in registry order, one row per launch.
// Written out by hand, since a floor that linked the suite, or read its registry, would no longer
// be the bare cost of the launches alone; so a scenario added to the suite is added here too, and
// bench_suite_launches refuses to compare with a floor that stands for another number of
// scenarios than the suite lists.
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

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_launch_floor: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

std::string make_home() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    static std::minstd_rand random(static_cast<unsigned>(getpid()));
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        std::string path = base + "/.tmp";
        for (int k = 0; k < 6; ++k) path += alphabet[random() % 62];
        if (mkdir(path.c_str(), 0700) == 0) return path;
        if (errno != EEXIST) fail("mkdir");
    }
}

void remove_tree(const std::string& path) {
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = path + "/" + name;
            struct stat info {};
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                remove_tree(child);
            } else {
                unlink(child.c_str());
            }
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

// This process's environment with the scenario's changes: the named variables replaced or removed.
std::vector<std::string> child_environment(const std::string& home, bool guard) {
    const char* removed[] = {
        "QRB_HOME=",          "DEVADI_PLUGIN_ROOT=",       "HOME=",
        "USERPROFILE=",       "QRB_OVERRIDE_PKG_VERSION=", "QRB_TRAMPOLINE_GUARD=",
        "VORN_ECHO_COMMUNE=", "VORN_SESSION_ID=",          "VORN_HANDOFF_CHILD=",
        "VORN_SKIP_RESUME="};
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool keep = true;
        for (const char* prefix : removed)
            keep = keep && std::strncmp(*entry, prefix, std::strlen(prefix)) != 0;
        if (keep) env.emplace_back(*entry);
    }
    for (const char* name : {"QRB_HOME=", "DEVADI_PLUGIN_ROOT=", "HOME=", "USERPROFILE="}) {
        env.push_back(name + home);
    }
    env.emplace_back("QRB_OVERRIDE_PKG_VERSION=9.9.9");
    env.emplace_back("QRB_TRAMPOLINE_GUARD=1");
    if (guard) env.emplace_back("VORN_ECHO_COMMUNE=1");
    return env;
}

// Runs `body` on a new thread with a stack of `stack_size` bytes and waits for it to end.
class JoinedThread {
  public:
    JoinedThread(std::size_t stack_size, std::function<void()> body) : body_(std::move(body)) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stack_size);
        if (pthread_create(&thread_, &attributes, &JoinedThread::run, this) != 0) {
            fail("pthread_create");
        }
        pthread_attr_destroy(&attributes);
    }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;
    ~JoinedThread() { pthread_join(thread_, nullptr); }

  private:
    static void* run(void* self) {
        static_cast<JoinedThread*>(self)->body_();
        return nullptr;
    }
    std::function<void()> body_;
    pthread_t thread_{};
};

// The suite's stacks: a test thread's (the runner's default) and a launch helper's.
constexpr std::size_t TEST_STACK = 2 * 1024 * 1024;
constexpr std::size_t HELPER_STACK = 256 * 1024;

// Reads `fd` to its end into `into`, then closes it.
void drain(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
}

// One launch: spawn, write the payload, drain both outputs, reap. True when the tool exited 0.
bool launch(const std::string& tool, const std::string& home, const Launch& launch,
            bool structure) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> env_text = child_environment(home, launch.guard);
    std::vector<char*> env;
    for (std::string& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string program = tool, argument = "hook-check";
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        errno = spawned;
        fail("posix_spawn");
    }
    const std::size_t length = std::strlen(launch.payload);
    if (structure) {
        std::string output[2];
        {
            const JoinedThread writer(HELPER_STACK, [&] {
                if (write(in[1], launch.payload, length) != static_cast<ssize_t>(length)) {
                    fail("write");
                }
                close(in[1]);
            });
            const JoinedThread out_reader(HELPER_STACK, [&] { drain(out[0], output[0]); });
            const JoinedThread err_reader(HELPER_STACK, [&] { drain(err[0], output[1]); });
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) fail("waitpid");
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (write(in[1], launch.payload, length) != static_cast<ssize_t>(length)) fail("write");
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string output[2];
    char buffer[16384];
    for (int open = 2; open > 0;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                output[k].append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid");
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool structure = argc == 3 && std::strcmp(argv[1], "--structure") == 0;
    if (argc != 2 && !structure) {
        std::fprintf(stderr, "usage: bench_launch_floor [--structure] TOOL | --scenarios\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--scenarios") == 0) {
        int scenarios = 0;
        for (const Launch& l : LAUNCHES) scenarios += l.same_home ? 0 : 1;
        std::printf("%d\n", scenarios);
        return 0;
    }
    const std::string tool = argv[argc - 1];
    std::string home;
    bool all_succeeded = true;
    // One scenario: its launches, in one home; with the structure, on a thread of its own.
    const auto scenario = [&](std::size_t first, std::size_t end) {
        home = make_home();
        for (std::size_t k = first; k < end; ++k) {
            const Launch& l = LAUNCHES[k];
            if (l.seeded) {
                const int fd = open((home + "/last-seen-version.json").c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                const char record[] = "{\"version\":\"9.9.9\"}";
                if (fd < 0 || write(fd, record, sizeof record - 1) != sizeof record - 1) {
                    fail("seed");
                }
                close(fd);
            }
            all_succeeded = launch(tool, home, l, structure) && all_succeeded;
        }
        remove_tree(home);
    };
    const std::size_t count = sizeof LAUNCHES / sizeof LAUNCHES[0];
    for (std::size_t first = 0, end = 0; first < count; first = end) {
        for (end = first + 1; end < count && LAUNCHES[end].same_home;) ++end;
        if (structure) {
            const JoinedThread test(TEST_STACK, [&] { scenario(first, end); });
        } else {
            scenario(first, end);
        }
    }
    return all_succeeded ? 0 : 1;
}

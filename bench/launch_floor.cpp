// The floor under the suite's cost: a program that does only the launches of the tool that the
// scenarios make, with nothing of the runner around them. The launches come from a plan (see
// launch_plan.h) that bench_suite_launches records from a run of the suite: per launch, the
// command, the changes to this process's environment, the payload, what the home holds before
// it, and whether it reuses the home of the launch before. Per round: a fresh temporary home
// where the suite makes one, made to hold what the suite's held, posix_spawn with three
// close-on-exec pipes, the payload written, both outputs drained with poll from this one thread,
// the child reaped and the home removed. With --structure, the same launches keep the structure
// the suite must have: each scenario on a thread of its own, and per launch a thread that writes
// the payload and one that drains each output (plain blocking reads), as small as the suite's
// helpers; nothing else.
//
// With --through PROGRAM, that program goes in front of every command: bench_suite_launches
// records the floor's launches once through the recorder, to see that they are the suite's.
//
//     bench_launch_floor [--structure] [--through PROGRAM] PLAN
//         (exit status 0 when every launch ended as it ended in the suite)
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
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/launch_plan.h"

extern char** environ;

namespace {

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

// Makes `home` hold what the suite's held before `launch`: takes out what the launch removes, then
// makes what it writes.
void prepare_home(const std::string& home, const launch_plan::Launch& launch) {
    for (const std::string& path : launch.removed) {
        const std::string entry = home + "/" + path;
        struct stat info {};
        if (lstat(entry.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            remove_tree(entry);
        } else {
            unlink(entry.c_str());
        }
    }
    for (const launch_plan::HomeEntry& entry : launch.written) {
        const std::string path = home + "/" + entry.path;
        if (entry.directory) {
            if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) fail("mkdir");
            continue;
        }
        const std::string bytes = launch_plan::with_home(entry.bytes, home);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            fail("seed");
        }
        close(fd);
    }
}

// This process's environment with the launch's changes: the variables it names replaced or
// removed.
std::vector<std::string> child_environment(const std::string& home,
                                           const launch_plan::Launch& launch) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::size_t length =
            equals != nullptr ? static_cast<std::size_t>(equals - *entry) : std::strlen(*entry);
        bool keep = true;
        for (const launch_plan::EnvChange& change : launch.env) {
            keep = keep && !(change.name.size() == length &&
                             std::strncmp(*entry, change.name.data(), length) == 0);
        }
        if (keep) env.emplace_back(*entry);
    }
    for (const launch_plan::EnvChange& change : launch.env) {
        if (change.value) {
            env.push_back(change.name + "=" + launch_plan::with_home(*change.value, home));
        }
    }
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

// One launch: spawn, write the payload, drain both outputs, reap. Gives the status waitpid gave.
int launch(const std::string& home, const launch_plan::Launch& launch, bool structure) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> env_text = child_environment(home, launch);
    std::vector<char*> env;
    for (std::string& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::vector<std::string> command;
    for (const launch_plan::HomeText& word : launch.command) {
        command.push_back(launch_plan::with_home(word, home));
    }
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, command.front().c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        errno = spawned;
        fail("posix_spawn");
    }
    const std::string payload = launch_plan::with_home(launch.payload, home);
    if (structure) {
        std::string output[2];
        {
            const JoinedThread writer(HELPER_STACK, [&] {
                if (write(in[1], payload.data(), payload.size()) !=
                    static_cast<ssize_t>(payload.size())) {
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
        return status;
    }
    if (write(in[1], payload.data(), payload.size()) != static_cast<ssize_t>(payload.size())) {
        fail("write");
    }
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
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bool structure = false;
    const char* through = nullptr;
    int next = 1;
    for (; next + 1 < argc; ++next) {
        if (std::strcmp(argv[next], "--structure") == 0) {
            structure = true;
        } else if (std::strcmp(argv[next], "--through") == 0 && next + 2 < argc) {
            through = argv[++next];
        } else {
            break;
        }
    }
    if (next + 1 != argc) {
        std::fprintf(stderr, "usage: bench_launch_floor [--structure] [--through PROGRAM] PLAN\n");
        return 2;
    }
    std::vector<launch_plan::Launch> launches;
    {
        const int fd = open(argv[next], O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail(argv[next]);
        std::string text;
        char buffer[65536];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno != EINTR) fail(argv[next]);
            if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
        try {
            launches = launch_plan::read_plan(text);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bench_launch_floor: %s: %s\n", argv[next], error.what());
            return 1;
        }
    }
    // A program in front of every command, for a check of the launches themselves.
    if (through != nullptr) {
        for (launch_plan::Launch& l : launches) {
            l.command.insert(l.command.begin(), launch_plan::HomeText{through});
        }
    }
    bool all_as_recorded = true;
    // One scenario: its launches, each in a fresh home or in the one of the launch before; with
    // the structure, on a thread of its own.
    const auto scenario = [&](std::size_t first, std::size_t end) {
        std::string home;
        for (std::size_t k = first; k < end; ++k) {
            const launch_plan::Launch& l = launches[k];
            if (!l.same_home || home.empty()) {
                if (!home.empty()) remove_tree(home);
                home = make_home();
            }
            prepare_home(home, l);
            const int status = launch(home, l, structure);
            if (status != l.wait_status) {
                std::fprintf(stderr,
                             "bench_launch_floor: a launch of %s ended with wait status %d, not %d "
                             "as in the suite\n",
                             l.scenario.c_str(), status, l.wait_status);
                all_as_recorded = false;
            }
        }
        if (!home.empty()) remove_tree(home);
    };
    for (std::size_t first = 0, end = 0; first < launches.size(); first = end) {
        for (end = first + 1;
             end < launches.size() && launches[end].scenario == launches[first].scenario;) {
            ++end;
        }
        if (structure) {
            const JoinedThread test(TEST_STACK, [&] { scenario(first, end); });
        } else {
            scenario(first, end);
        }
    }
    return all_as_recorded ? 0 : 1;
}

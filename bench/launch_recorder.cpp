// Stands in front of the tool for one launch, as the suite's runner variable puts a wrapper
// there, and records the launch for bench_launch_floor to repeat: the command after it, the
// whole environment, the payload on standard input, and the home, with all its files and their
// bytes, before the launch and after it, with how the tool ended. The home is the one entry of
// TMPDIR, where the suite makes its homes (bench_suite_launches gives each run a TMPDIR of its
// own). The tool gets the payload on a pipe, this environment and this standard output and
// error; the recorder then appends the record to the file PFR_LAUNCH_RECORD names, and ends as
// the tool ended. What keeps it from recording (no home, or several) ends it with status 125
// before the tool starts, saying why on standard error.
//
//     PFR_LAUNCH_RECORD=FILE TMPDIR=HOMES bench_launch_recorder TOOL [ARGUMENT...]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/launch_record.h"

extern char** environ;

namespace {

constexpr int CANNOT_RECORD = 125;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_launch_recorder: %s\n", what.c_str());
    std::exit(CANNOT_RECORD);
}

[[noreturn]] void fail_os(const std::string& what) { fail(what + ": " + std::strerror(errno)); }

std::string read_all(int fd, const std::string& what) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return bytes;
        } else if (errno != EINTR) {
            fail_os("reading " + what);
        }
    }
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // the tool stopped reading: what it read is what it got
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::vector<std::string> names_in(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) fail_os("listing " + folder);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// What `folder` holds, below `prefix`, with the bytes of each file, parents before children.
void add_entries(const std::string& folder, const std::string& prefix,
                 std::vector<launch_record::Entry>& entries) {
    using Kind = launch_record::Entry::Kind;
    for (const std::string& name : names_in(folder)) {
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) fail_os("looking at " + path);
        launch_record::Entry& entry = entries.emplace_back();
        entry.path = prefix + name;
        if (S_ISDIR(info.st_mode)) {
            entry.kind = Kind::directory;
            add_entries(path, entry.path + "/", entries);
        } else if (S_ISREG(info.st_mode)) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) fail_os("opening " + path);
            entry.bytes = read_all(fd, path);
            close(fd);
        } else {
            entry.kind = Kind::other;
        }
    }
}

std::vector<launch_record::Entry> entries_of(const std::string& home) {
    std::vector<launch_record::Entry> entries;
    add_entries(home, "", entries);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    return entries;
}

// The one folder in TMPDIR: the home of the scenario that launches.
std::string the_home() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0')
        fail("TMPDIR is unset: no folder of homes to look in");
    const std::vector<std::string> names = names_in(folder);
    if (names.size() != 1) {
        fail("TMPDIR (" + std::string(folder) + ") holds " + std::to_string(names.size()) +
             " entries, not the one home of a scenario");
    }
    return std::string(folder) + "/" + names.front();
}

}  // namespace

int main(int argc, char** argv) {
    const char* record_file = std::getenv("PFR_LAUNCH_RECORD");
    if (argc < 2 || record_file == nullptr || *record_file == '\0') {
        fail("usage: PFR_LAUNCH_RECORD=FILE TMPDIR=HOMES bench_launch_recorder TOOL [ARGUMENT...]");
    }
    launch_record::Record record;
    record.command.assign(argv + 1, argv + argc);
    for (char** entry = environ; *entry != nullptr; ++entry)
        record.environment.emplace_back(*entry);
    record.payload = read_all(0, "standard input");
    record.home = the_home();
    record.before = entries_of(record.home);

    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) fail_os("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (spawned != 0) {
        errno = spawned;
        fail_os("starting " + std::string(argv[1]));
    }
    // Only now, so that the tool starts with the signal's action the recorder was given.
    signal(SIGPIPE, SIG_IGN);
    write_all(in[1], record.payload);
    close(in[1]);
    while (waitpid(pid, &record.wait_status, 0) < 0) {
        if (errno != EINTR) fail_os("waitpid");
    }
    record.after = entries_of(record.home);

    const int out = open(record_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const std::string text = launch_record::record_text(record);
    if (out < 0 || write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        close(out) != 0) {
        fail_os(std::string("writing ") + record_file);
    }
    if (WIFSIGNALED(record.wait_status)) {
        signal(WTERMSIG(record.wait_status), SIG_DFL);
        raise(WTERMSIG(record.wait_status));
    }
    return WIFEXITED(record.wait_status) ? WEXITSTATUS(record.wait_status) : CANNOT_RECORD;
}

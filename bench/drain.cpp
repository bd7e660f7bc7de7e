// Draining 64 MiB that a child writes to its standard output, through the machinery the suite
// uses for the tool (a spawned child, a helper thread per stream, output kept in memory), against
// reading the same child's bytes and discarding them. Goal: at least half the rate.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/process.h"
#include "platform/self.h"
#include "platform/thread.h"

extern char** environ;

namespace {

constexpr std::size_t TOTAL = 64u << 20;
static_assert(TOTAL <= platform::OUTPUT_BOUND, "the machinery would end the child before its end");

// The child: writes TOTAL bytes to standard output in 1 MiB blocks.
int emit() {
    const std::vector<char> block(1 << 20, 'x');
    for (std::size_t written = 0; written < TOTAL;) {
        const ssize_t n = ::write(1, block.data(), block.size());
        if (n <= 0) return 1;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads that ended before all the bytes came.
int short_reads = 0;

double through_machinery(const std::string& self) {
    std::size_t got = 0;
    const double t = bench::seconds_of([&] {
        auto output = platform::run_child({self, "--emit"}, {}, "", bench::start_thread);
        got = output.value().stdout_bytes.size();
    });
    if (got != TOTAL) {
        std::fprintf(stderr, "short read: %zu\n", got);
        ++short_reads;
    }
    return t;
}

// The baseline: the same child started the same way, on a pipe of the same size, its standard
// output read on this thread into one reused buffer and thrown away.
double read_and_discard(const std::string& self) {
    std::size_t got = 0;
    const double t = bench::seconds_of([&] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
        (void)::fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        std::string arg0 = self, arg1 = "--emit";
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        std::vector<char> buffer(1 << 20);
        for (ssize_t n; (n = ::read(ends[0], buffer.data(), buffer.size())) > 0;)
            got += static_cast<std::size_t>(n);
        ::close(ends[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
    });
    if (got != TOTAL) {
        std::fprintf(stderr, "short read: %zu\n", got);
        ++short_reads;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--emit") == 0) return emit();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const std::string self = platform::current_executable_path().value();
    std::vector<double> machinery, discard;
    for (int k = 0; k < rounds; ++k) {
        machinery.push_back(through_machinery(self));
        discard.push_back(read_and_discard(self));
    }
    const double mib = static_cast<double>(TOTAL) / (1 << 20);
    const double m = mib / bench::median(machinery), d = mib / bench::median(discard);
    std::printf("drained through the suite's machinery: %.0f MiB/s (median of %d)\n", m, rounds);
    std::printf("read and discarded:                    %.0f MiB/s (median of %d)\n", d, rounds);
    std::printf("ratio %.2f (goal: at least 0.5)\n", m / d);
    // A short read or a figure that cannot be means the measurement broke.
    return short_reads == 0 && std::isfinite(m / d) && m > 0 && d > 0 ? 0 : 1;
}

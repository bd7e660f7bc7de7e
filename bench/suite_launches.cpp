// The suite against the bare launches it makes: `primer_first_run --test-threads 1` and
// bench_launch_floor, a minimal program that performs the same launches of the stand-in tool
// (same payloads, fresh homes, same environment) and nothing else, both bare and with the
// structure the suite must have (a thread per scenario, a writer and two readers per launch),
// each timed as a whole process, taking turns, in one run. Goal: the suite takes at most 1.03
// times as long as the structure floor; the ratio to the bare floor adds what those threads
// cost. A floor that stands for another number of scenarios than the suite lists is refused: it
// was not brought up to date with the suite, and the ratio would compare unlike work.
//
//     bench_suite_launches [ROUNDS]   (default 30; CI runs a short mode of 3)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_util.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace {

const std::string BUILD = PFR_BINARY_DIR;

// What `command` prints on its standard output; a command that fails ends the benchmark.
std::string output_of(const std::vector<std::string>& command) {
    auto output = platform::run_child(command, {}, "", bench::start_thread);
    if (!output.has_value() || !output.value().status.success()) {
        throw std::runtime_error(command.front() + " failed");
    }
    return output.value().stdout_bytes.str();
}

// How many scenarios the suite lists.
std::size_t listed_scenarios(const std::string& suite) {
    const std::string listing = output_of({suite, "--list"});
    std::size_t scenarios = 0;
    for (std::size_t at = listing.find(": test\n"); at != std::string::npos;
         at = listing.find(": test\n", at + 1)) {
        ++scenarios;
    }
    return scenarios;
}

double time_program(const std::vector<std::string>& command) {
    return bench::seconds_of([&] { output_of(command); });
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_suite_launches [ROUNDS]\n");
        return 2;
    }
    const std::vector<std::string> suite_command = {BUILD + "/primer_first_run", "--test-threads",
                                                    "1"};
    const std::vector<std::string> floor_command = {BUILD + "/bench_launch_floor", BUILD + "/vorn"};
    const std::size_t listed = listed_scenarios(suite_command.front());
    const std::size_t in_floor = std::stoul(output_of({floor_command.front(), "--scenarios"}));
    if (listed != in_floor) {
        std::fprintf(stderr,
                     "bench_suite_launches: the suite lists %zu scenarios but the floor's launches "
                     "stand for %zu: bring LAUNCHES in bench/launch_floor.cpp up to date\n",
                     listed, in_floor);
        return 1;
    }
    const std::vector<std::string> structure_command = {BUILD + "/bench_launch_floor",
                                                        "--structure", BUILD + "/vorn"};
    std::vector<double> suite, floor, structure;
    for (int k = 0; k < rounds; ++k) {
        // Taking turns at going first, so that none always runs on a warmer machine.
        const std::pair<const std::vector<std::string>*, std::vector<double>*> programs[] = {
            {&suite_command, &suite}, {&floor_command, &floor}, {&structure_command, &structure}};
        for (int turn = 0; turn < 3; ++turn) {
            const auto& [command, times] = programs[(k + turn) % 3];
            times->push_back(time_program(*command));
        }
    }
    const double s = bench::median(suite), f = bench::median(floor);
    const double t = bench::median(structure);
    std::printf("primer_first_run --test-threads 1: median %.2f ms over %d runs\n", s * 1e3,
                rounds);
    std::printf("the launches alone (floor):        median %.2f ms over %d runs\n", f * 1e3,
                rounds);
    std::printf("the launches in the suite's threads: median %.2f ms over %d runs\n", t * 1e3,
                rounds);
    std::printf("ratio %.3f to the structure floor (goal: at most 1.03)\n", s / t);
    std::printf("ratio %.3f to the bare floor\n", s / f);
    // A figure that cannot be right means the measurement broke.
    return std::isfinite(s / f) && std::isfinite(s / t) && s > 0 && f > 0 && t > 0 ? 0 : 1;
}

// Running a trivial child to completion: our run_to_completion (three pipes,
// a reader thread per output, no writer without stdin text) against the
// plain C loop. Calls alternate one by one, so both sides see the same
// machine at almost the same moment; the figure is the ratio of the median
// call times, which a stray preemption of a few calls does not move.
// Measured twice: on a quiet machine, and with every CPU kept busy by the
// bench's own load, where each hand-off between threads waits for a CPU.
#include "bench/measure.hpp"

#include "bench/background_load.hpp"
#include "bench/baseline.h"
#include "harness/command.hpp"

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace nv::bench {

namespace {

#ifdef NV_BENCH_POSIX_ROWS
constexpr const char* row_name = "run to completion / plain C spawn loop";
constexpr const char* loaded_row_name = "run to completion under load / plain C spawn loop";
constexpr double target = 1.3;
constexpr double loaded_target = 1.6;
#else
constexpr const char* row_name = "run to completion (Windows) / plain C CreateProcess loop";
constexpr double target = 1.10;
#endif

double time_ours(const harness::Command& command) {
    const auto start = Clock::now();
    const int exit_code = harness::run_to_completion(command).exit_code();
    const double seconds = seconds_between(start, Clock::now());
    if (exit_code != 0) throw std::runtime_error("the trivial child failed under run_to_completion");
    return seconds;
}

double time_plain(char* const argv[]) {
    const auto start = Clock::now();
    baseline_output result;
    if (baseline_capture(argv, &result) != 0)
        throw std::system_error(errno, std::generic_category(), "baseline_capture");
    const int exit_code = result.exit_code;
    baseline_capture_free(&result);
    const double seconds = seconds_between(start, Clock::now());
    if (exit_code != 0) throw std::runtime_error("the trivial child failed under the plain loop");
    return seconds;
}

Row alternate(const Programs& programs, const Settings& settings, const char* name, double row_target) {
    const harness::Command command(programs.trivial_child);
    std::string child = programs.trivial_child;
    char* argv[] = {child.data(), nullptr};
    // One unmeasured call each: page in both code paths and the child.
    time_ours(command);
    time_plain(argv);
    std::vector<double> ours, plain, round_ratios;
    for (int round = 0; round < settings.spawn_rounds; ++round) {
        std::vector<double> round_ours, round_plain;
        for (int call = 0; call < settings.spawns_per_round; ++call) {
            round_ours.push_back(time_ours(command));
            round_plain.push_back(time_plain(argv));
        }
        round_ratios.push_back(median(round_ours) / median(round_plain));
        ours.insert(ours.end(), round_ours.begin(), round_ours.end());
        plain.insert(plain.end(), round_plain.begin(), round_plain.end());
    }
    return Row{.measure = name,
               .ours = format_seconds(median(ours)),
               .yardstick = format_seconds(median(plain)),
               .ratio = median(round_ratios),
               .goal = Row::Goal::at_most,
               .target = row_target,
               .detail = std::to_string(ours.size()) + " calls each, alternating; the ratio of each round's medians (" +
                         std::to_string(settings.spawns_per_round) + " calls each), median over rounds",
               .round_ratios = round_ratios};
}

}  // namespace

std::vector<Row> measure_spawn_cost(const Programs& programs, const Settings& settings) {
    std::vector<Row> rows{alternate(programs, settings, row_name, target)};
#ifdef NV_BENCH_POSIX_ROWS
    const BackgroundLoad load(programs.cpu_load);
    rows.push_back(alternate(programs, settings, loaded_row_name, loaded_target));
#endif
    return rows;
}

}  // namespace nv::bench

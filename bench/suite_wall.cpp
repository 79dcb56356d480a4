// The suite's wall time with the default thread count, against its floor:
// the deferred test alone pauses 500 ms + 1500 ms before it may pass, and no
// scheduling can make the whole run shorter than its longest test.
#include "bench/measure.hpp"

#include "harness/command.hpp"

#include <stdexcept>

namespace nv::bench {

namespace {

constexpr double floor_seconds = 2.0;

#ifdef NV_BENCH_POSIX_ROWS
constexpr const char* row_name = "suite wall time / longest test's sleeps";
constexpr double target = 1.08;
#else
// Under wine a start costs far more than on Windows itself; the target holds
// the wine figure, so that a slower start path shows.
constexpr const char* row_name = "suite wall time (Windows) / longest test's sleeps";
constexpr double target = 2.5;
#endif

}  // namespace

Row measure_suite_wall(const Programs& programs, const Settings& settings) {
    std::vector<double> walls;
    for (int run = 0; run < settings.suite_runs; ++run) {
        const auto start = Clock::now();
        const harness::Outcome outcome = harness::run_to_completion(harness::Command(programs.suite));
        walls.push_back(seconds_between(start, Clock::now()));
        if (outcome.exit_code() != 0) {
            throw std::runtime_error("the suite failed (exit code " + std::to_string(outcome.exit_code()) +
                                     "); a failing run says nothing about speed:\n" + outcome.stdout_text());
        }
    }
    const double typical = median(walls);
    std::vector<double> ratios;
    for (const double wall : walls) ratios.push_back(wall / floor_seconds);
    return Row{.measure = row_name,
               .ours = format_seconds(typical),
               .yardstick = format_seconds(floor_seconds),
               .ratio = typical / floor_seconds,
               .goal = Row::Goal::at_most,
               .target = target,
               .detail = std::to_string(walls.size()) + " runs, " + spread(walls, format_seconds),
               .round_ratios = ratios};
}

}  // namespace nv::bench

// What the runner costs per trivial test, against what bounds it: a bare
// program that only starts, hands over and joins a worker thread per test
// as the runner does (bench/bare_threads.cpp). A thread per test is the
// design, so that program is the floor; the ratio is what the runner's own
// bookkeeping adds. GoogleTest on the same trivial tests (no thread per
// test) is measured too, for the detail line. Each program runs once with
// the full registry and once with a single test; the difference divided by
// the extra tests is the cost per test, with process start and exit taken
// out. Each round runs ours, the bare threads, the bare threads again and
// ours again (so that a drift of the machine within the round falls on both
// alike) and GoogleTest once; the row's ratio is the median of the rounds'.
// The two bare runs of a round against each other show the row's own noise.
#include "bench/measure.hpp"

#include "bench/trivial_registry.hpp"
#include "harness/command.hpp"

#include <algorithm>
#include <stdexcept>

namespace nv::bench {

namespace {

double wall_of(const std::string& program, int tests) {
    harness::Command command(program);
    command.env_set(trivial_count_variable, std::to_string(tests));
    const auto start = Clock::now();
    const harness::Outcome outcome = harness::run_to_completion(command);
    const double wall = seconds_between(start, Clock::now());
    if (outcome.exit_code() != 0)
        throw std::runtime_error(program + " failed with " + std::to_string(tests) + " trivial tests: " +
                                 outcome.stderr_text());
    return wall;
}

}  // namespace

Row measure_runner_overhead(const Programs& programs, const Settings& settings) {
    const int many = settings.runner_tests;
    auto cost_per_test = [&](const std::string& program) {
        const double wall_many = wall_of(program, many);
        const double wall_one = wall_of(program, 1);
        return (wall_many - wall_one) / (many - 1);
    };
    std::vector<double> ours, bare, gtest, ratios, gtest_ratios, noise;
    for (int round = 0; round < settings.runner_rounds; ++round) {
        const double ours_first = cost_per_test(programs.registry_ours);
        const double bare_first = cost_per_test(programs.bare_threads);
        const double bare_second = cost_per_test(programs.bare_threads);
        const double ours_second = cost_per_test(programs.registry_ours);
        ours.push_back((ours_first + ours_second) / 2);
        bare.push_back((bare_first + bare_second) / 2);
        gtest.push_back(cost_per_test(programs.registry_gtest));
        ratios.push_back(ours.back() / bare.back());
        gtest_ratios.push_back(ours.back() / gtest.back());
        noise.push_back(bare_second / bare_first);
    }
    return Row{.measure = "runner cost per trivial test / bare thread per test",
               .ours = format_seconds(median(ours)),
               .yardstick = format_seconds(median(bare)),
               .ratio = median(ratios),
               .goal = Row::Goal::at_most,
               .target = 1.2,
               .detail = std::to_string(settings.runner_rounds) + " rounds of " + std::to_string(many) +
                         " tests, each ours and bare twice (ABBA); ours " + spread(ours, format_seconds) +
                         ", bare threads " + spread(bare, format_seconds) + "; noise: bare against bare " +
                         spread(noise, format_ratio) + "; GoogleTest (no thread per test) " +
                         format_seconds(median(gtest)) + " per test, ours " + format_ratio(median(gtest_ratios)) +
                         " x that",
               .round_ratios = ratios};
}

}  // namespace nv::bench

// What the runner costs per trivial test, against GoogleTest running the same
// trivial tests. Each side runs once with the full registry and once with a
// single test; the difference divided by the extra tests is the cost per
// test, with process start and exit taken out. Rounds alternate. A third
// program, a bare thread per test, is measured the same way for the detail
// line: the part of our cost that the thread per test itself sets.
#include "bench/measure.hpp"

#include "bench/trivial_registry.hpp"
#include "harness/command.hpp"

#include <stdexcept>

namespace nv::bench {

namespace {

double wall_of(const std::string& program, int tests) {
    harness::Command command(program);
    command.env_set(trivial_count_variable, std::to_string(tests));
    const auto start = Clock::now();
    const harness::Outcome outcome = harness::run_to_completion(command);
    const double wall = seconds_between(start, Clock::now());
    if (outcome.exit_code != 0)
        throw std::runtime_error(program + " failed with " + std::to_string(tests) + " trivial tests: " +
                                 outcome.stderr_text());
    return wall;
}

}  // namespace

Row measure_runner_overhead(const Programs& programs, const Settings& settings) {
    const int many = settings.runner_tests;
    std::vector<double> ours, theirs, ratios, bare;
    for (int round = 0; round < settings.runner_rounds; ++round) {
        const double ours_many = wall_of(programs.registry_ours, many);
        const double theirs_many = wall_of(programs.registry_gtest, many);
        const double ours_one = wall_of(programs.registry_ours, 1);
        const double theirs_one = wall_of(programs.registry_gtest, 1);
        ours.push_back((ours_many - ours_one) / (many - 1));
        theirs.push_back((theirs_many - theirs_one) / (many - 1));
        ratios.push_back(ours.back() / theirs.back());
        const double bare_many = wall_of(programs.bare_threads, many);
        const double bare_one = wall_of(programs.bare_threads, 1);
        bare.push_back((bare_many - bare_one) / (many - 1));
    }
    return Row{.measure = "runner cost per trivial test / GoogleTest",
               .ours = format_seconds(median(ours)),
               .yardstick = format_seconds(median(theirs)),
               .ratio = median(ratios),
               .goal = Row::Goal::at_most,
               .target = 2.0,
               .detail = std::to_string(settings.runner_rounds) + " rounds of " + std::to_string(many) +
                         " tests; ours " + spread(ours, format_seconds) + ", GoogleTest " +
                         spread(theirs, format_seconds) + "; a thread per test alone (bench/bare_threads.cpp, run the same way) costs " +
                         format_seconds(median(bare)) + " here, " + format_ratio(median(bare) / median(theirs)) +
                         " x GoogleTest's whole cost per test"};
}

}  // namespace nv::bench

// The bench: measures what the project promises about speed, each figure side
// by side with its yardstick in the same run (absolute times drift on shared
// machines; ratios hold), and prints one table.
//
// Usage: nv_bench [--quick] [--only suite|spawn|capture|runner|wake|sweep|vesk-scale]...
// (On Windows only suite, spawn and capture, the capture at 1 MiB and 64 MiB
// per stream: the others measure what POSIX alone has.)
//   --quick   fewer rounds and at most 16 MiB per stream: checks that every
//             measurement works, not what it measures
// Exit status: 0 when every target is met, 1 when one is missed, 2 on bad
// usage or when a measurement could not be taken.
#include "bench/measure.hpp"
#include "bench/table.hpp"
#include "platform/system.hpp"

#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace nv::bench;

#ifdef NV_BENCH_POSIX_ROWS
const std::set<std::string> measurement_names = {"suite", "spawn", "capture", "runner", "wake", "sweep", "vesk-scale"};

Programs built_programs() {
    return Programs{NV_BENCH_SUITE,          NV_BENCH_VESK,          NV_BENCH_TRIVIAL_CHILD,
                    NV_BENCH_WRITER,         NV_BENCH_CAPTURE_PROBE, NV_BENCH_REGISTRY_OURS,
                    NV_BENCH_REGISTRY_GTEST, NV_BENCH_BARE_THREADS,  NV_BENCH_CPU_LOAD};
}

// The settings (measure.hpp, and `quick` below) are made for POSIX.
Settings for_this_system(Settings settings, bool) { return settings; }
#else
const std::set<std::string> measurement_names = {"suite", "spawn", "capture"};

Programs built_programs() {
    Programs programs;
    programs.suite = NV_BENCH_SUITE;
    programs.vesk = NV_BENCH_VESK;
    programs.trivial_child = NV_BENCH_TRIVIAL_CHILD;
    programs.writer = NV_BENCH_WRITER;
    programs.capture_probe = NV_BENCH_CAPTURE_PROBE;
    return programs;
}

// The capture rows at sizes a run under wine can afford. There a child's
// start costs about 0.1 s and the pipes move about 0.2 GiB/s (every transfer
// a round trip through the wine server): a probe's 64 captures at 1 MiB take
// about 10 s, its 3 at 64 MiB about 2.5 s, at 1 GiB 30 s. So 1 MiB and 64 MiB
// in 3 rounds (about a minute for the row), and in a quick run 4 MiB and 16 MiB
// once (about 10 s; 1 MiB alone would take 20).
Settings for_this_system(Settings settings, bool quick_run) {
    settings.capture_rounds = quick_run ? 1 : 3;
    settings.capture_sizes = quick_run ? std::vector<unsigned long long>{4ull << 20, 16ull << 20}
                                       : std::vector<unsigned long long>{1ull << 20, 64ull << 20};
    return settings;
}
#endif

std::string usage_line() {
    std::string names;
    for (const std::string& name : measurement_names) names += (names.empty() ? "" : "|") + name;
    return "usage: nv_bench [--quick] [--only " + names + "]...\n";
}

Settings quick(Settings settings) {
    settings.suite_runs = 1;
    settings.spawn_rounds = 3;
    settings.spawns_per_round = 20;
    settings.capture_rounds = 1;
    settings.capture_sizes = {1ull << 20, 16ull << 20};
    settings.runner_rounds = 1;
    settings.runner_tests = 1000;
    settings.wake_rounds = 3;
    settings.sweep_rounds = 3;
    settings.vesk_scale_rounds = 1;
    settings.vesk_scale_repeats = 1;
    settings.vesk_messages = 2000;
    settings.vesk_messages_small = 200;
    settings.vesk_perches = 2000;
    settings.vesk_perches_small = 500;
    settings.vesk_send_rounds = 3;
    return settings;
}

int usage(const std::string& problem) {
    std::cerr << "error: " << problem << '\n' << usage_line();
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    nv::platform::init_process();
    const std::vector<std::string> args = nv::platform::program_arguments(argc, argv);
    bool quick_run = false;
    std::set<std::string> only;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--quick") {
            quick_run = true;
        } else if (args[i] == "--only" && i + 1 < args.size()) {
            if (!measurement_names.contains(args[i + 1])) return usage("unknown measurement '" + args[i + 1] + "'");
            only.insert(args[++i]);
        } else {
            return usage("unexpected argument '" + args[i] + "'");
        }
    }
    const Settings settings = for_this_system(quick_run ? quick(Settings{}) : Settings{}, quick_run);
    auto wanted = [&](const std::string& name) { return only.empty() || only.contains(name); };

    const Programs programs = built_programs();
    std::vector<Row> rows;
    try {
        if (wanted("suite")) rows.push_back(measure_suite_wall(programs, settings));
        if (wanted("spawn")) {
            for (Row& row : measure_spawn_cost(programs, settings)) rows.push_back(std::move(row));
        }
        if (wanted("capture")) {
            for (Row& row : measure_capture(programs, settings)) rows.push_back(std::move(row));
        }
#ifdef NV_BENCH_POSIX_ROWS
        if (wanted("runner")) rows.push_back(measure_runner_overhead(programs, settings));
        if (wanted("wake")) {
            for (Row& row : measure_wake_latency(programs, settings)) rows.push_back(std::move(row));
        }
        if (wanted("sweep")) {
            rows.push_back(measure_sweep_cost(programs, settings));
            rows.push_back(measure_sweep_planted_pairs(programs, settings));
        }
        if (wanted("vesk-scale")) {
            for (Row& row : measure_vesk_scale(programs, settings)) rows.push_back(std::move(row));
        }
#endif
    } catch (const std::exception& error) {
        if (!rows.empty()) print_table(std::cout, rows);
        std::cerr << "error: a measurement could not be taken: " << error.what() << '\n';
        return 2;
    }
    return print_table(std::cout, rows) ? 0 : 1;
}

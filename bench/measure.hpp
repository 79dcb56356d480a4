// What every measurement shares: the programs it runs, how long it may take,
// the statistics over rounds, and the table row it hands back.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace nv::bench {

using Clock = std::chrono::steady_clock;

// Absolute paths of the programs the measurements run (fixed by the build).
struct Programs {
    std::string suite;           // native_vesk, aimed at our vesk
    std::string vesk;            // our vesk
    std::string trivial_child;   // exits 0 at once
    std::string writer;          // writes N bytes to stdout and stderr at once
    std::string capture_probe;   // one capture, ours or plain, in its own process
    std::string registry_ours;   // our runner with N trivial tests
    std::string registry_gtest;  // GoogleTest with the same tests
    std::string bare_threads;    // only a worker thread per trivial test
    std::string cpu_load;        // keeps every CPU busy (the rows "under load")
};

struct Settings {
    int suite_runs = 5;
    int spawn_rounds = 10;
    int spawns_per_round = 100;
    int capture_rounds = 5;
    // Bytes per stream, one pair of rows (time, memory) each; the memory row
    // only for the last, largest size.
    std::vector<unsigned long long> capture_sizes = {1ull << 20, 64ull << 20, 1ull << 30};
    int runner_rounds = 9;
    int runner_tests = 10000;
    int wake_rounds = 30;
    int sweep_rounds = 30;
    // vesk at scale (vesk_scale.cpp): each row compares a large size with a small one.
    int vesk_scale_rounds = 5;
    int vesk_scale_repeats = 5;  // of the small side's runs in each round
    int vesk_messages = 100000;
    int vesk_messages_small = 1000;
    int vesk_perches = 10000;
    int vesk_perches_small = 1000;
    int vesk_send_rounds = 200;
};

// One line of the table: our figure against its yardstick, and the ratio
// judged against the target.
struct Row {
    enum class Goal { at_most, at_least };
    std::string measure;
    std::string ours;
    std::string yardstick;
    double ratio = 0;
    Goal goal = Goal::at_most;
    double target = 0;
    std::string detail;  // how it was measured, printed below the table
    // The ratio of each round; its spread is printed with the detail, and
    // the ratio above is their median, so one odd round cannot move it.
    std::vector<double> round_ratios = {};

    bool met() const { return goal == Goal::at_most ? ratio <= target : ratio >= target; }
};

double seconds_between(Clock::time_point from, Clock::time_point to);
double median(std::vector<double> values);
// Each round's ratio: ours[i] / yardstick[i].
std::vector<double> ratios_of(const std::vector<double>& ours, const std::vector<double>& yardstick);
// "min .. max" of the values, each printed by `format`.
std::string spread(const std::vector<double>& values, std::string (*format)(double));

std::string format_seconds(double seconds);   // "2.134 s", "1.21 ms", "35.2 us"
std::string format_bytes(double bytes);       // "2.00 GiB"
std::string format_rate(double bytes_per_second);  // "1.83 GiB/s"; under 0.1 GiB/s "13.4 MiB/s"
std::string format_ratio(double ratio);            // "1.083"

Row measure_suite_wall(const Programs& programs, const Settings& settings);
// Two rows: on a quiet machine, and with every CPU kept busy by cpu_load.
std::vector<Row> measure_spawn_cost(const Programs& programs, const Settings& settings);
// A row per size: capture time against the pipe's floor; then peak memory
// against the floor's at the largest size.
std::vector<Row> measure_capture(const Programs& programs, const Settings& settings);
Row measure_runner_overhead(const Programs& programs, const Settings& settings);
// Two rows, quiet and under load, as the spawn rows.
std::vector<Row> measure_wake_latency(const Programs& programs, const Settings& settings);
Row measure_sweep_cost(const Programs& programs, const Settings& settings);
Row measure_sweep_planted_pairs(const Programs& programs, const Settings& settings);
// Four rows: poll, deliver (into a full inbox, among many perches) and list
// at a large size against a small one, per item.
std::vector<Row> measure_vesk_scale(const Programs& programs, const Settings& settings);

}  // namespace nv::bench

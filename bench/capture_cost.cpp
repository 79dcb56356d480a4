// Capturing a child that writes to both output streams at once: our
// run_to_completion against the pipe's own floor (baseline_capture_floor:
// 1 MiB pipes read 1 MiB at a time into memory of the known size, written
// beforehand), at several sizes. Each probe process captures on its own, so
// its peak memory is its own; rounds alternate between ours and the floor.
// Both keep every byte: the comparison is between our capture of an output
// of unknown size and the cheapest capture of one whose size is known.
#include "bench/measure.hpp"

#include "harness/command.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace nv::bench {

namespace {

#ifdef NV_BENCH_POSIX_ROWS
constexpr const char* system_name = "";
#else
constexpr const char* system_name = " (Windows)";
#endif

struct Probe {
    double seconds = 0;  // median of the probe's captures
    double bytes = 0;    // of one capture, both streams
    double peak = 0;
    double fill_seconds = 0;  // the floor's: writing its fresh memory, before its clock
};

// A probe makes several captures and reports their median. Small ones are
// over in a few milliseconds, mostly the writer's start, so many. Large ones
// at least three: what fresh memory costs at its first write changes from one
// moment to the next on a virtual machine, whose host backs the guest's
// memory as it is first touched (measured here: 128 MiB took 30 to 220 ms),
// and one such capture must not decide a round.
int captures_per_probe(unsigned long long bytes_per_stream) {
    return static_cast<int>(std::clamp((64ull << 20) / bytes_per_stream, 3ull, 64ull));
}

Probe run_probe(const Programs& programs, const char* mode, unsigned long long bytes_per_stream) {
    const harness::Outcome outcome = harness::run_to_completion(harness::Command(programs.capture_probe)
                                                                    .arg(mode)
                                                                    .arg(programs.writer)
                                                                    .arg(std::to_string(bytes_per_stream))
                                                                    .arg(std::to_string(captures_per_probe(bytes_per_stream))));
    Probe probe;
    std::istringstream fields(outcome.stdout_bytes.str());
    if (outcome.exit_code() != 0 || !(fields >> probe.seconds >> probe.bytes >> probe.peak >> probe.fill_seconds))
        throw std::runtime_error(std::string("the ") + mode + " capture probe failed: " + outcome.stderr_text());
    if (probe.bytes != 2.0 * static_cast<double>(bytes_per_stream))
        throw std::runtime_error(std::string("the ") + mode + " capture lost bytes");
    return probe;
}

}  // namespace

std::vector<Row> measure_capture(const Programs& programs, const Settings& settings) {
    std::vector<Row> rows;
    std::vector<double> ours_peak, floor_peak;
    double captured = 0;
    for (const unsigned long long size : settings.capture_sizes) {
        std::vector<double> ours_seconds, floor_seconds, fill_rate;
        ours_peak.clear();
        floor_peak.clear();
        for (int round = 0; round < settings.capture_rounds; ++round) {
            const Probe ours = run_probe(programs, "ours", size);
            const Probe floor = run_probe(programs, "floor", size);
            captured = ours.bytes;
            ours_seconds.push_back(ours.seconds);
            floor_seconds.push_back(floor.seconds);
            ours_peak.push_back(ours.peak);
            floor_peak.push_back(floor.peak);
            if (floor.fill_seconds > 0) fill_rate.push_back(captured / floor.fill_seconds);
        }
        const std::vector<double> ratios = ratios_of(ours_seconds, floor_seconds);
        std::vector<double> ours_rate, floor_rate;
        for (const double s : ours_seconds) ours_rate.push_back(captured / s);
        for (const double s : floor_seconds) floor_rate.push_back(captured / s);
        rows.push_back(Row{.measure = "capture " + format_bytes(captured / 2) + " + " + format_bytes(captured / 2) +
                                      system_name + ": throughput, time / pipe floor",
                           .ours = format_rate(median(ours_rate)),
                           .yardstick = format_rate(median(floor_rate)),
                           .ratio = median(ratios),
                           .goal = Row::Goal::at_most,
                           .target = 1.25,
                           .detail = std::to_string(settings.capture_rounds) + " rounds, alternating, each the median of " +
                                     std::to_string(captures_per_probe(size)) + " captures; ours " +
                                     spread(ours_rate, format_rate) + ", floor " + spread(floor_rate, format_rate) +
                                     (fill_rate.empty() ? std::string()
                                                        : "; the floor wrote its memory before its clock at " +
                                                              spread(fill_rate, format_rate)),
                           .round_ratios = ratios});
    }
    // Memory at the largest size: the bytes, plus at most a small constant.
    // The floor holds exactly the bytes; ours may hold a huge page made
    // ready ahead of each stream, and a larger program than the floor's.
    constexpr double allowed_extra = 8.0 * (1 << 20);
    std::vector<double> floor_allowed;
    for (const double peak : floor_peak) floor_allowed.push_back(peak + allowed_extra);
    const std::vector<double> peak_ratios = ratios_of(ours_peak, floor_allowed);
    const double extra = median(ours_peak) - median(floor_peak);
    rows.push_back(Row{.measure = "capture " + format_bytes(captured / 2) + " + " + format_bytes(captured / 2) +
                                  system_name + ": peak memory / (pipe floor's + " + format_bytes(allowed_extra) + ")",
                       .ours = format_bytes(median(ours_peak)),
                       .yardstick = format_bytes(median(floor_allowed)),
                       .ratio = median(peak_ratios),
                       .goal = Row::Goal::at_most,
                       .target = 1.01,
                       .detail = "peak resident memory of each capturing process; the floor holds exactly the bytes; "
                                 "ours holds " + format_bytes(extra) + " more",
                       .round_ratios = peak_ratios});
    return rows;
}

}  // namespace nv::bench

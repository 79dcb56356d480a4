// Capturing a child that writes a lot to both output streams at once: our
// run_to_completion against the plain C read loop, each capture in a probe
// process of its own (so its peak memory is its own), rounds alternating.
// Both keep every byte: the comparison is between two ways of capturing,
// not between capturing and throwing bytes away.
#include "bench/measure.hpp"

#include "harness/command.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace nv::bench {

namespace {

struct Probe {
    double seconds = 0;
    double bytes = 0;
    double peak = 0;
};

Probe run_probe(const Programs& programs, const char* mode, unsigned long long bytes_per_stream) {
    const harness::Outcome outcome = harness::run_to_completion(
        harness::Command(programs.capture_probe).arg(mode).arg(programs.writer).arg(std::to_string(bytes_per_stream)));
    Probe probe;
    std::istringstream fields(outcome.stdout_bytes.str());
    if (outcome.exit_code() != 0 || !(fields >> probe.seconds >> probe.bytes >> probe.peak))
        throw std::runtime_error(std::string("the ") + mode + " capture probe failed: " + outcome.stderr_text());
    if (probe.bytes != 2.0 * static_cast<double>(bytes_per_stream))
        throw std::runtime_error(std::string("the ") + mode + " capture lost bytes");
    return probe;
}

}  // namespace

std::vector<Row> measure_capture(const Programs& programs, const Settings& settings) {
    std::vector<double> ours_rate, plain_rate, rate_ratios, ours_peak, plain_peak, peak_ratios;
    double captured = 0;
    for (int round = 0; round < settings.capture_rounds; ++round) {
        const Probe ours = run_probe(programs, "ours", settings.capture_bytes_per_stream);
        const Probe plain = run_probe(programs, "plain", settings.capture_bytes_per_stream);
        captured = ours.bytes;
        ours_rate.push_back(ours.bytes / ours.seconds);
        plain_rate.push_back(plain.bytes / plain.seconds);
        rate_ratios.push_back(ours_rate.back() / plain_rate.back());
        ours_peak.push_back(ours.peak);
        plain_peak.push_back(plain.peak);
        peak_ratios.push_back(ours.peak / ours.bytes);
    }
    const std::string rounds = std::to_string(settings.capture_rounds) + " rounds; ";
    const std::string size = format_bytes(captured / 2) + " + " + format_bytes(captured / 2);
    Row throughput{.measure = "capture " + size + ": throughput / plain loop",
                   .ours = format_rate(median(ours_rate)),
                   .yardstick = format_rate(median(plain_rate)),
                   .ratio = median(rate_ratios),
                   .goal = Row::Goal::at_least,
                   .target = 0.9,
                   .detail = rounds + "ratio median " + format_ratio(median(rate_ratios)) + ", worst " +
                             format_ratio(*std::min_element(rate_ratios.begin(), rate_ratios.end())) + "; ours " +
                             spread(ours_rate, format_rate) + ", plain " + spread(plain_rate, format_rate)};
    Row memory{.measure = "capture " + size + ": peak memory / bytes",
               .ours = format_bytes(median(ours_peak)),
               .yardstick = format_bytes(captured),
               .ratio = median(peak_ratios),
               .goal = Row::Goal::at_most,
               .target = 1.1,
               .detail = rounds + "ratio median " + format_ratio(median(peak_ratios)) + ", worst " +
                         format_ratio(*std::max_element(peak_ratios.begin(), peak_ratios.end())) +
                         "; peak resident memory of the capturing process; the plain loop's: " +
                         format_bytes(median(plain_peak))};
    return {throughput, memory};
}

}  // namespace nv::bench

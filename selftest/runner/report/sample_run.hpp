// A small made-up registry and the results of one run over it, covering every
// kind of result, plus helpers that drive a report writer the way the runner
// does (result event first, then the run state is updated).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/options.hpp"
#include "runner/report_writer.hpp"

namespace nv::runner::selftest {

using namespace std::chrono_literals;

// Entries, one per kind of result.
extern const runner::TestEntry passing_entry;        // ok, prints two lines
extern const runner::TestEntry quiet_entry;          // ok, prints nothing
extern const runner::TestEntry failing_entry;        // failed, with its failure notice
extern const runner::TestEntry message_entry;        // failed with a runner message
extern const runner::TestEntry ignored_entry;        // ignored, with a reason
extern const runner::TestEntry slow_entry;           // failed on the time limit

struct SampleRun {
    std::vector<runner::CompletedTest> results;  // in completion order
    std::size_t filtered_out = 2;
    std::optional<std::uint64_t> shuffle_seed;
    std::chrono::nanoseconds suite_time = 1234ms;
};

// The six results; with `timed`, every test that ran has an execution time
// (as with --report-time), chosen to cross the integration thresholds.
SampleRun sample_run(bool timed);

// Time options with the default thresholds (integration: warn 500ms,
// critical 1s).
runner::TimeOptions default_time_options();

// Emits run start, then test start and test result for each result in
// order, then run finish; returns what run finish returned.
bool drive_run(runner::ReportWriter& writer, const SampleRun& run);

// Emits the listing events for `entries`, as the runner does for a listing.
void drive_listing(runner::ReportWriter& writer, std::span<const runner::TestEntry> entries);

// Twenty-two entries with names in byte order, like the real registry.
std::span<const runner::TestEntry> twenty_two_entries();

// An entry with just a name and a place in tests/sample.cpp; ignored with a
// reason when one is given.
runner::TestEntry make_entry(std::string_view name, unsigned line = 1,
                             std::optional<std::string_view> ignore_reason = std::nullopt);

// The options a report needs, for one format.
runner::RunnerOptions options_for(runner::OutputFormat format, bool show_output, bool timed);

}  // namespace nv::runner::selftest

/*
 * Supplies fixed test entries and results, and feeds them to a report writer as a run or as a
 * listing. Entries live at namespace scope for the whole program, and results point to them
 * instead of owning them. sample_run builds the results anew on each call, so a test may change
 * its copy before passing it to drive_run. The two drive functions make the writer's calls in the
 * order start, items, finish, and keep the totals that the finish call receives. Nothing here
 * reads a clock, so reports can be compared byte for byte.
 */
#include "sample_run.hpp"

#include <array>

namespace nv::runner::selftest {

using runner::CompletedTest;
using runner::ResultKind;
using runner::TestEntry;

namespace {

TestEntry entry(std::string_view name, unsigned line) { return make_entry(name, line); }

TestEntry ignored(std::string_view name, unsigned line, std::string_view reason) {
    return make_entry(name, line, reason);
}

// Keeps the address of `e`, so the entry must outlive the result and a temporary must not be
// passed. The execution time stays unset here, and sample_run adds it for timed runs.
CompletedTest completed(const TestEntry& e, ResultKind kind, std::string output, std::string message = {}) {
    CompletedTest test;
    test.entry = &e;
    test.result = {kind, std::move(message)};
    test.output = std::move(output);
    return test;
}

// Tests name the first and last of these, and golden listings hold them all, so a change here
// changes expected texts too. The order is by byte, which puts "native_deliver" before the longer
// names that begin with it.
constexpr std::array<std::string_view, 22> registry_names{
    "deferred_send_does_not_wake_idle_poll",
    "native_cleanup_session_empty",
    "native_deliver",
    "native_deliver_no_target",
    "native_deliver_with_both_args_backward_compat",
    "native_deliver_without_from_arg_resolution_error",
    "native_list_empty",
    "native_live_commune_with_explicit_id",
    "native_live_commune_without_self_id_resolution_error",
    "native_live_psyche_download_without_self_id_resolution_error",
    "native_live_signoff_with_true_as_first_arg",
    "native_poll_and_deliver",
    "native_reboot_without_id_resolution_error",
    "native_reply",
    "native_reply_without_my_id_resolution_error",
    "native_send_without_from_resolution_error",
    "native_session_resume_empty",
    "native_session_resume_skip_worker",
    "native_setup",
    "native_spool_fallback",
    "native_stop_all",
    "native_stop_nonexistent",
};

// Built once at start-up from the names above, which are constants and therefore ready by then.
// Start lines rise in tens, from 100 for the first entry to 310 for the last.
const std::array<TestEntry, 22> twenty_two = [] {
    std::array<TestEntry, 22> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = entry(registry_names[i], static_cast<unsigned>(100 + 10 * i));
    return entries;
}();

}  // namespace

TestEntry make_entry(std::string_view name, unsigned line, std::optional<std::string_view> ignore_reason) {
    TestEntry e;
    e.name = name;
    e.source_file = "tests/sample.cpp";
    e.start_line = line;
    e.start_col = 4;
    e.end_line = line;
    // The span covers just the name on one line: "sample_fails" has 12 characters, so it runs from
    // column 4 to column 16.
    e.end_col = static_cast<unsigned>(4 + name.size());
    // The flag follows from the reason, so an entry made here is never ignored without one, nor
    // has a reason without being ignored.
    e.ignored = ignore_reason.has_value();
    e.ignore_reason = ignore_reason;
    return e;
}

// Constants at namespace scope are private to their source file by default. The extern
// declarations in the header give these external linkage, so the header must be included before
// them.
const TestEntry passing_entry = entry("sample_passes", 10);
const TestEntry quiet_entry = entry("sample_passes_quietly", 20);
const TestEntry failing_entry = entry("sample_fails", 30);
const TestEntry message_entry = entry("sample_fails_with_message", 40);
const TestEntry ignored_entry = ignored("sample_ignored", 50, "needs a network");
const TestEntry slow_entry = entry("sample_too_slow", 60);

SampleRun sample_run(bool timed) {
    SampleRun run;
    // Tests rely on these positions: the times below go by index, and the junit tests count cases
    // in this order.
    run.results = {
        completed(quiet_entry, ResultKind::ok, ""),
        completed(failing_entry, ResultKind::failed,
                  "thread 'sample_fails' panicked at tests/sample.cpp:31:5:\n"
                  "exit code should be 0, got: 1\n"),
        completed(passing_entry, ResultKind::ok, "setting up \"home\"\n\tdone\n"),
        completed(ignored_entry, ResultKind::ignored, ""),
        completed(message_entry, ResultKind::failed_with_message, "partial output\n",
                  "panicked after reporting success"),
        completed(slow_entry, ResultKind::time_failed, "slow start\n"),
    };
    if (timed) {
        // Plain, over warn, over critical (and exactly on a threshold, which
        // counts as over), over critical again.
        run.results[0].exec_time = 125ms;
        run.results[1].exec_time = 500ms;
        run.results[2].exec_time = 750ms;
        // Index 3 is passed over because it is the ignored test, which never ran and so has no
        // time.
        run.results[4].exec_time = 1000ms;
        run.results[5].exec_time = 2500ms;
    }
    return run;
}

runner::TimeOptions default_time_options() { return runner::TimeOptions{}; }

// The writer sees the state only in the last call, so the suite time must be set before that. The
// total counts just the results, with the filtered-out tests kept as a separate number.
bool drive_run(runner::ReportWriter& writer, const SampleRun& run) {
    runner::RunState state;
    state.total = run.results.size();
    state.filtered_out = run.filtered_out;
    writer.run_start(run.results.size(), run.shuffle_seed);
    for (const auto& result : run.results) {
        writer.test_start(*result.entry);
        writer.test_result(result);
        state.record(result);
    }
    state.suite_time = run.suite_time;
    return writer.run_finish(state);
}

void drive_listing(runner::ReportWriter& writer, std::span<const TestEntry> entries) {
    runner::DiscoveryCounts counts;
    writer.discovery_start();
    for (const auto& e : entries) {
        writer.test_discovered(e, "test");
        ++counts.tests;
        // An ignored entry is counted twice, once among the tests and once here, so the test count
        // is the number of entries listed. Benchmarks are never counted.
        if (e.ignored) ++counts.ignored;
    }
    writer.discovery_finish(counts);
}

// The span views the static array, so it stays valid after the call and callers may cut it down,
// for instance to its first entry.
std::span<const TestEntry> twenty_two_entries() { return twenty_two; }

runner::RunnerOptions options_for(runner::OutputFormat format, bool show_output, bool timed) {
    runner::RunnerOptions options;
    options.format = format;
    options.show_output = show_output;
    // Keeps escape codes out of the expected texts, whatever terminal the tests run in. A caller
    // that needs another choice sets it afterwards.
    options.color = runner::ColorChoice::never;
    // Leaving the time options unset is what makes a report untimed.
    if (timed) options.time_options = default_time_options();
    return options;
}

}  // namespace nv::runner::selftest

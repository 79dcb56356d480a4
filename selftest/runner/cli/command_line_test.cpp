// Command lines and environments in, outcome, options and message out.
#include "fake_environment.hpp"
#include "options_text.hpp"
#include "rejected_command_lines.hpp"
#include "runner/cli/command_line.hpp"
#include "runner/cli/help_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace nv::runner::selftest {
namespace {

using Outcome = ParsedCommandLine::Outcome;

// read() passes this as the first argument, and the help test spells the same name out in its
// expected usage line, so the two must change together.
const std::string program = "native_vesk";
// What the help tells of the tests; the help text's own test covers its wording.
const cli::SuiteOutline suite{.tests = 3, .expected_to_fail = 1, .ignored = 1};

// Lets a case list only what follows the program name: {"-q"} reaches the parser as
// {"native_vesk", "-q"}. The environment is the given variables wrapped by fake_environment().
// Tests that need another name, or none, call read_command_line() themselves.
ParsedCommandLine read(const std::vector<std::string>& arguments, Variables variables) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The variables were taken by value, so moving them here leaves the shared case in its table
    // untouched.
    return read_command_line(args, fake_environment(std::move(variables)), suite);
}

// ---------------------------------------------------------------------------
// Accepted command lines: the options they produce.

struct RunCase {
    // Becomes part of the GoogleTest name, so it must be unique within its table and hold only
    // letters, digits and underscores; GoogleTest refuses other names when it registers the tests.
    std::string label;
    std::vector<std::string> arguments;
    Variables variables;
    // States only the difference from a default RunnerOptions, so a new option with a default
    // needs no edits to the table. A case that expects plain defaults still needs a lambda with an
    // empty body, since calling an empty std::function throws.
    std::function<void(RunnerOptions&)> expected_changes;  // applied to the defaults
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.label << " " << joined(c.arguments); }

class AcceptedCommandLine : public testing::TestWithParam<RunCase> {};

TEST_P(AcceptedCommandLine, ProducesTheseOptions) {
    const auto& c = GetParam();
    // Starts from the same defaults the parser is expected to start from; the case then applies
    // its changes on top.
    RunnerOptions expected;
    c.expected_changes(expected);

    const auto parsed = read(c.arguments, c.variables);
    // Stops here if the line was not accepted, and shows the parser's message, because comparing
    // the options of a rejected line would only add noise.
    ASSERT_EQ(parsed.outcome, Outcome::run) << parsed.text;
    // Both sides are compared as text, so a new option is covered here only once describe() writes
    // it out.
    EXPECT_EQ(describe(parsed.options), describe(expected));
    // An accepted line carries no message, even for a deprecated option such as --logfile.
    EXPECT_EQ(parsed.text, "");
}

// Builds what --report-time (false) and --ensure-time (true) are expected to give; the limits keep
// the defaults of TimeOptions unless a case sets them afterwards.
TimeOptions time_options(bool error_on_excess) {
    TimeOptions t;
    t.error_on_excess = error_on_excess;
    return t;
}

using std::chrono::milliseconds;

// Each row gives label, arguments, variables and expected changes. Several rows prove that
// something is not read by giving it a bad value: with --shuffle-seed=7 the seed variable holds
// "bad", yet the line is accepted with seed 7, and with the gate closed the seed "not a number"
// passes unnoticed. For the on/off variables an empty value switches on, "0" leaves off, and text
// that is not UTF-8 counts as unset.
const RunCase accepted_cases[] = {
    {"no_arguments", {}, {}, [](RunnerOptions&) {}},
    {"filters_mixed_with_options", {"alpha", "--exact", "beta"}, {},
     [](RunnerOptions& o) { o.filters = {"alpha", "beta"}; o.exact = true; }},
    {"double_dash_ends_options", {"--", "--list", "-q"}, {},
     [](RunnerOptions& o) { o.filters = {"--list", "-q"}; }},
    {"lone_dash_is_a_filter", {"-"}, {}, [](RunnerOptions& o) { o.filters = {"-"}; }},
    {"empty_argument_is_a_filter", {""}, {}, [](RunnerOptions& o) { o.filters = {""}; }},
    {"skip_may_repeat", {"--skip", "a", "--skip=b"}, {}, [](RunnerOptions& o) { o.skip = {"a", "b"}; }},
    {"value_taken_whatever_it_looks_like", {"--skip", "--list"}, {},
     [](RunnerOptions& o) { o.skip = {"--list"}; }},
    {"empty_attached_value", {"--skip="}, {}, [](RunnerOptions& o) { o.skip = {""}; }},
    {"list", {"--list"}, {}, [](RunnerOptions& o) { o.list = true; }},
    {"quiet_short_means_terse", {"-q"}, {}, [](RunnerOptions& o) { o.format = OutputFormat::terse; }},
    {"quiet_long_means_terse", {"--quiet"}, {}, [](RunnerOptions& o) { o.format = OutputFormat::terse; }},
    {"format_wins_over_quiet", {"--quiet", "--format", "pretty"}, {}, [](RunnerOptions&) {}},
    {"format_wins_over_quiet_in_any_order", {"--format=pretty", "-q"}, {}, [](RunnerOptions&) {}},
    {"format_terse", {"--format", "terse"}, {}, [](RunnerOptions& o) { o.format = OutputFormat::terse; }},
    {"bench_alone_runs_no_tests", {"--bench"}, {},
     [](RunnerOptions& o) { o.run_tests = false; o.run_benchmarks = true; }},
    {"bench_with_test", {"--bench", "--test"}, {}, [](RunnerOptions& o) { o.run_benchmarks = true; }},
    {"test_alone", {"--test"}, {}, [](RunnerOptions&) {}},
    {"include_ignored", {"--include-ignored"}, {}, [](RunnerOptions& o) { o.run_ignored = RunIgnored::also; }},
    {"ignored_only", {"--ignored"}, {}, [](RunnerOptions& o) { o.run_ignored = RunIgnored::only; }},
    {"no_capture", {"--no-capture"}, {}, [](RunnerOptions& o) { o.capture_off = true; }},
    {"hidden_nocapture", {"--nocapture"}, {}, [](RunnerOptions& o) { o.capture_off = true; }},
    {"both_capture_spellings_are_not_a_repetition", {"--nocapture", "--no-capture"}, {},
     [](RunnerOptions& o) { o.capture_off = true; }},
    {"capture_variable_set", {}, {{"VESK_TEST_NOCAPTURE", "1"}}, [](RunnerOptions& o) { o.capture_off = true; }},
    {"capture_variable_empty_counts_as_set", {}, {{"VESK_TEST_NOCAPTURE", ""}},
     [](RunnerOptions& o) { o.capture_off = true; }},
    {"capture_variable_zero", {}, {{"VESK_TEST_NOCAPTURE", "0"}}, [](RunnerOptions&) {}},
    {"capture_variable_not_utf8_is_unset", {}, {{"VESK_TEST_NOCAPTURE", not_utf8}}, [](RunnerOptions&) {}},
    // The debugging switches: read like the capture variable, never gated.
    {"trace_variable_set", {}, {{"VESK_TEST_TRACE", "1"}},
     [](RunnerOptions& o) { o.debug_aids.trace_commands = true; }},
    {"trace_variable_empty_counts_as_set", {}, {{"VESK_TEST_TRACE", ""}},
     [](RunnerOptions& o) { o.debug_aids.trace_commands = true; }},
    {"trace_variable_zero", {}, {{"VESK_TEST_TRACE", "0"}}, [](RunnerOptions&) {}},
    {"trace_variable_not_utf8_is_unset", {}, {{"VESK_TEST_TRACE", not_utf8}}, [](RunnerOptions&) {}},
    {"trace_with_capture_off", {"--no-capture"}, {{"VESK_TEST_TRACE", "yes"}},
     [](RunnerOptions& o) { o.debug_aids.trace_commands = true; o.capture_off = true; }},
    {"keep_home_variable_set", {}, {{"VESK_TEST_KEEP_HOME", "1"}},
     [](RunnerOptions& o) { o.debug_aids.keep_failed_homes = true; }},
    {"keep_home_variable_empty_counts_as_set", {}, {{"VESK_TEST_KEEP_HOME", ""}},
     [](RunnerOptions& o) { o.debug_aids.keep_failed_homes = true; }},
    {"keep_home_variable_zero", {}, {{"VESK_TEST_KEEP_HOME", "0"}}, [](RunnerOptions&) {}},
    {"keep_home_variable_not_utf8_is_unset", {}, {{"VESK_TEST_KEEP_HOME", not_utf8}}, [](RunnerOptions&) {}},
    {"both_debug_switches_and_a_filter", {"native_setup"}, {{"VESK_TEST_TRACE", "on"}, {"VESK_TEST_KEEP_HOME", "on"}},
     [](RunnerOptions& o) {
         // The value "on" works just as "1" does in the rows above, and the switches must not
         // disturb the filter taken from the arguments.
         o.filters = {"native_setup"};
         o.debug_aids.trace_commands = true;
         o.debug_aids.keep_failed_homes = true;
     }},
    {"test_threads", {"--test-threads", "1"}, {}, [](RunnerOptions& o) { o.test_threads = 1; }},
    {"test_threads_plus_sign", {"--test-threads=+4"}, {}, [](RunnerOptions& o) { o.test_threads = 4; }},
    {"thread_variable_not_read_here", {}, {{"VESK_TEST_THREADS", "abc"}}, [](RunnerOptions&) {}},
    {"color_always", {"--color", "always"}, {}, [](RunnerOptions& o) { o.color = ColorChoice::always; }},
    {"color_never", {"--color=never"}, {}, [](RunnerOptions& o) { o.color = ColorChoice::never; }},
    {"color_auto", {"--color=auto"}, {}, [](RunnerOptions& o) { o.color = ColorChoice::automatic; }},
    {"logfile", {"--logfile", "out.txt"}, {}, [](RunnerOptions& o) { o.logfile = "out.txt"; }},
    {"show_output_and_exact", {"--show-output", "--exact"}, {},
     [](RunnerOptions& o) { o.show_output = true; o.exact = true; }},
    {"gate_with_empty_bootstrap_allows_json", {"-Z", "unstable-options", "--format", "json"}, {{gate_key, ""}},
     [](RunnerOptions& o) { o.format = OutputFormat::json; }},
    {"gate_attached_value_allows_junit", {"-Zunstable-options", "--format=junit"}, gate_variable,
     [](RunnerOptions& o) { o.format = OutputFormat::junit; }},
    {"gate_in_short_group", {"-qZunstable-options"}, gate_variable,
     [](RunnerOptions& o) { o.format = OutputFormat::terse; }},
    {"gate_value_from_next_argument_after_group", {"-qZ", "unstable-options"}, gate_variable,
     [](RunnerOptions& o) { o.format = OutputFormat::terse; }},
    {"gated_flags", {"-Zunstable-options", "--fail-fast", "--exclude-should-panic", "--force-run-in-process"},
     gate_variable,
     [](RunnerOptions& o) { o.fail_fast = true; o.exclude_expected_failures = true; o.force_in_process = true; }},
    {"shuffle_flag", {"-Zunstable-options", "--shuffle"}, gate_variable, [](RunnerOptions& o) { o.shuffle = true; }},
    {"shuffle_variable", {"-Zunstable-options"}, with_gate({{"VESK_TEST_SHUFFLE", "yes"}}),
     [](RunnerOptions& o) { o.shuffle = true; }},
    {"shuffle_variable_zero", {"-Zunstable-options"}, with_gate({{"VESK_TEST_SHUFFLE", "0"}}), [](RunnerOptions&) {}},
    {"shuffle_variable_not_utf8", {"-Zunstable-options"}, with_gate({{"VESK_TEST_SHUFFLE", not_utf8}}),
     [](RunnerOptions&) {}},
    {"shuffle_variables_ignored_with_gate_closed", {},
     {{"VESK_TEST_SHUFFLE", "1"}, {"VESK_TEST_SHUFFLE_SEED", "not a number"}}, [](RunnerOptions&) {}},
    {"shuffle_seed_largest", {"-Zunstable-options", "--shuffle-seed", "+18446744073709551615"}, gate_variable,
     [](RunnerOptions& o) { o.shuffle_seed = 18446744073709551615ull; }},
    {"shuffle_seed_variable", {"-Zunstable-options"}, with_gate({{"VESK_TEST_SHUFFLE_SEED", "42"}}),
     [](RunnerOptions& o) { o.shuffle_seed = 42; }},
    {"shuffle_seed_option_wins_over_variable", {"-Zunstable-options", "--shuffle-seed=7"},
     with_gate({{"VESK_TEST_SHUFFLE_SEED", "bad"}}), [](RunnerOptions& o) { o.shuffle_seed = 7; }},
    {"shuffle_seed_variable_not_utf8", {"-Zunstable-options"}, with_gate({{"VESK_TEST_SHUFFLE_SEED", not_utf8}}),
     [](RunnerOptions&) {}},
    {"report_time_defaults", {"-Zunstable-options", "--report-time"}, gate_variable,
     [](RunnerOptions& o) { o.time_options = time_options(false); }},
    {"ensure_time_reads_all_three_variables", {"-Zunstable-options", "--ensure-time"},
     with_gate({{"VESK_TEST_TIME_UNIT", "10,20"},
                {"VESK_TEST_TIME_INTEGRATION", "+1,1"},
                {"VESK_TEST_TIME_DOCTEST", "0,18446744073709551615"}}),
     [](RunnerOptions& o) {
         // All three limits are replaced below because all three variables are given; the flag is
         // what sets --ensure-time apart from --report-time.
         o.time_options = time_options(true);
         // The text "10,20" is a pair of millisecond counts, kept in the order written.
         o.time_options->unit = {milliseconds(10), milliseconds(20)};
         // From "+1,1": a leading plus sign is accepted, and so are two equal limits.
         o.time_options->integration = {milliseconds(1), milliseconds(1)};
         // From "0,18446744073709551615": zero is a valid limit, and the second number, 2^64 - 1,
         // is more than a signed 64-bit count can hold. It has to end as the largest duration; a
         // plain conversion would wrap to -1 ms, a limit every test exceeds.
         o.time_options->documentation = {milliseconds(0), milliseconds::max()};
     }},
    {"time_variable_not_utf8_keeps_default", {"-Zunstable-options", "--report-time"},
     with_gate({{"VESK_TEST_TIME_UNIT", not_utf8}}), [](RunnerOptions& o) { o.time_options = time_options(false); }},
    {"time_variables_not_read_without_time_options", {}, {{"VESK_TEST_TIME_UNIT", "bad"}}, [](RunnerOptions&) {}},
};

// Gives names such as Table/AcceptedCommandLine.ProducesTheseOptions/no_arguments. The prefix
// Table is reused below without a clash because the suite names differ.
INSTANTIATE_TEST_SUITE_P(Table, AcceptedCommandLine, testing::ValuesIn(accepted_cases),
                         [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Rejected command lines and unreadable variables: the one message shown.

class RejectedCommandLine : public testing::TestWithParam<RejectCase> {};

// The expected outcome comes from the case, and the message is compared whole, so any change of
// wording or line ending shows up here.
TEST_P(RejectedCommandLine, GivesThisMessage) {
    const auto& c = GetParam();
    const auto parsed = read(c.arguments, c.variables);
    EXPECT_EQ(parsed.outcome, c.outcome);
    EXPECT_EQ(parsed.text, c.message);
}

INSTANTIATE_TEST_SUITE_P(Table, RejectedCommandLine, testing::ValuesIn(rejected_command_lines),
                         [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Help: asked for by -h or --help, it wins over every value check.

struct HelpCase {
    std::string label;
    // There is no field for variables: the test passes none, which is what keeps the gate closed
    // for the row that relies on it.
    std::vector<std::string> arguments;
};

void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.label << " " << joined(c.arguments); }

class HelpRequest : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpRequest, PrintsHelpForTheInvokedName) {
    const auto parsed = read(GetParam().arguments, {});
    EXPECT_EQ(parsed.outcome, Outcome::help);
    // Built from the same name and outline that read() hands over, so this shows that both reach
    // the help text unchanged.
    EXPECT_EQ(parsed.text, cli::help_text(program, suite));
    // Spelled out by hand, so a mistake inside help_text() itself, which would alter both sides of
    // the check above, is still caught.
    EXPECT_TRUE(parsed.text.starts_with("Usage: native_vesk [OPTIONS] [FILTERS...]\n"));
}

// The later rows pair a help option with input that a value check would otherwise object to. Help
// stands first in some and last in others, so the parser may not report a bad value before it has
// looked at the remaining arguments.
const HelpCase help_cases[] = {
    {"long", {"--help"}},
    {"short", {"-h"}},
    {"in_short_group", {"-qh"}},
    {"bad_color_not_checked", {"--help", "--color=blue"}},
    {"bad_threads_not_checked", {"--test-threads=0", "-h"}},
    {"closed_gate_not_checked", {"--help", "-Z", "whatever", "--format", "json", "--shuffle"}},
    {"ignored_conflict_not_checked", {"--include-ignored", "--ignored", "--help"}},
};

INSTANTIATE_TEST_SUITE_P(Table, HelpRequest, testing::ValuesIn(help_cases),
                         [](const auto& info) { return info.param.label; });

// The parser gets {"native_vesk", "--", "--help"}: the double dash ends the options and is itself
// dropped, leaving "--help" as the one filter.
TEST(HelpRequest, AfterDoubleDashIsAFilter) {
    const auto parsed = read({"--", "--help"}, {});
    ASSERT_EQ(parsed.outcome, Outcome::run);
    EXPECT_EQ(parsed.options.filters, std::vector<std::string>{"--help"});
}

TEST(HelpRequest, ShowsTheNameExactlyAsInvoked) {
    const auto parsed = read_command_line({"./build/bin/native_vesk.exe", "-h"}, fake_environment({}), suite);
    ASSERT_EQ(parsed.outcome, Outcome::help);
    EXPECT_TRUE(parsed.text.starts_with("Usage: ./build/bin/native_vesk.exe [OPTIONS] [FILTERS...]\n"));
}

// An empty vector has no first element, so the parser must not touch the program name before
// checking that there is one.
TEST(CommandLine, WithoutEvenAProgramNameRunsWithDefaults) {
    const auto parsed = read_command_line({}, fake_environment({}), suite);
    ASSERT_EQ(parsed.outcome, Outcome::run);
    EXPECT_EQ(describe(parsed.options), describe(RunnerOptions{}));
}

// Pins only the wording of the constant. The warning is not part of the parsed result, as the
// logfile row above expects an empty text.
TEST(CommandLine, LogfileWarningText) { EXPECT_EQ(logfile_warning, "warning: `--logfile` is deprecated"); }

}  // namespace
}  // namespace nv::runner::selftest

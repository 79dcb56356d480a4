// Command lines and environments in, outcome, options and message out.
#include "fake_environment.hpp"
#include "options_text.hpp"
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

const std::string program = "native_vesk";
// What the help tells of the tests; the help text's own test covers its wording.
const cli::SuiteOutline suite{.tests = 3, .expected_to_fail = 1, .ignored = 1};

ParsedCommandLine read(const std::vector<std::string>& arguments, Variables variables) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return read_command_line(args, fake_environment(std::move(variables)), suite);
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += "[" + argument + "]";
    return text;
}

const std::string gate_key = "VESK_TEST_BOOTSTRAP";

// ---------------------------------------------------------------------------
// Accepted command lines: the options they produce.

struct RunCase {
    std::string label;
    std::vector<std::string> arguments;
    Variables variables;
    std::function<void(RunnerOptions&)> expected_changes;  // applied to the defaults
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.label << " " << joined(c.arguments); }

class AcceptedCommandLine : public testing::TestWithParam<RunCase> {};

TEST_P(AcceptedCommandLine, ProducesTheseOptions) {
    const auto& c = GetParam();
    RunnerOptions expected;
    c.expected_changes(expected);

    const auto parsed = read(c.arguments, c.variables);
    ASSERT_EQ(parsed.outcome, Outcome::run) << parsed.text;
    EXPECT_EQ(describe(parsed.options), describe(expected));
    EXPECT_EQ(parsed.text, "");
}

TimeOptions time_options(bool error_on_excess) {
    TimeOptions t;
    t.error_on_excess = error_on_excess;
    return t;
}

using std::chrono::milliseconds;

const Variables gate_variable{{gate_key, "1"}};

Variables with_gate(Variables more) {
    more.emplace(gate_key, "1");
    return more;
}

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
    {"trace_variable_set", {}, {{"VESK_TEST_TRACE", "1"}}, [](RunnerOptions& o) { o.trace_commands = true; }},
    {"trace_variable_empty_counts_as_set", {}, {{"VESK_TEST_TRACE", ""}},
     [](RunnerOptions& o) { o.trace_commands = true; }},
    {"trace_variable_zero", {}, {{"VESK_TEST_TRACE", "0"}}, [](RunnerOptions&) {}},
    {"trace_variable_not_utf8_is_unset", {}, {{"VESK_TEST_TRACE", not_utf8}}, [](RunnerOptions&) {}},
    {"trace_with_capture_off", {"--no-capture"}, {{"VESK_TEST_TRACE", "yes"}},
     [](RunnerOptions& o) { o.trace_commands = true; o.capture_off = true; }},
    {"keep_home_variable_set", {}, {{"VESK_TEST_KEEP_HOME", "1"}}, [](RunnerOptions& o) { o.keep_failed_homes = true; }},
    {"keep_home_variable_empty_counts_as_set", {}, {{"VESK_TEST_KEEP_HOME", ""}},
     [](RunnerOptions& o) { o.keep_failed_homes = true; }},
    {"keep_home_variable_zero", {}, {{"VESK_TEST_KEEP_HOME", "0"}}, [](RunnerOptions&) {}},
    {"keep_home_variable_not_utf8_is_unset", {}, {{"VESK_TEST_KEEP_HOME", not_utf8}}, [](RunnerOptions&) {}},
    {"both_debug_switches_and_a_filter", {"native_setup"}, {{"VESK_TEST_TRACE", "on"}, {"VESK_TEST_KEEP_HOME", "on"}},
     [](RunnerOptions& o) { o.filters = {"native_setup"}; o.trace_commands = true; o.keep_failed_homes = true; }},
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
         o.time_options = time_options(true);
         o.time_options->unit = {milliseconds(10), milliseconds(20)};
         o.time_options->integration = {milliseconds(1), milliseconds(1)};
         o.time_options->documentation = {milliseconds(0), milliseconds::max()};
     }},
    {"time_variable_not_utf8_keeps_default", {"-Zunstable-options", "--report-time"},
     with_gate({{"VESK_TEST_TIME_UNIT", not_utf8}}), [](RunnerOptions& o) { o.time_options = time_options(false); }},
    {"time_variables_not_read_without_time_options", {}, {{"VESK_TEST_TIME_UNIT", "bad"}}, [](RunnerOptions&) {}},
};

INSTANTIATE_TEST_SUITE_P(Table, AcceptedCommandLine, testing::ValuesIn(accepted_cases),
                         [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Rejected command lines and unreadable variables: the one message shown.

struct RejectCase {
    std::string label;
    std::vector<std::string> arguments;
    Variables variables;
    Outcome outcome;
    std::string message;
};

void PrintTo(const RejectCase& c, std::ostream* out) { *out << c.label << " " << joined(c.arguments); }

class RejectedCommandLine : public testing::TestWithParam<RejectCase> {};

TEST_P(RejectedCommandLine, GivesThisMessage) {
    const auto& c = GetParam();
    const auto parsed = read(c.arguments, c.variables);
    EXPECT_EQ(parsed.outcome, c.outcome);
    EXPECT_EQ(parsed.text, c.message);
}

constexpr auto usage = Outcome::usage_error;
constexpr auto fatal = Outcome::fatal_error;

const std::string dev_only_gate = "the option `Z` is accepted only by development builds: "
                                  "set VESK_TEST_BOOTSTRAP (any value, even empty) and pass -Z unstable-options";

std::string gated(const std::string& name, const std::string& what) {
    return "The \"" + name + "\" " + what +
           " is accepted only by development builds and only with -Z unstable-options: "
           "set VESK_TEST_BOOTSTRAP (any value, even empty) and pass -Z unstable-options";
}

std::string threads_error(const std::string& reason) {
    return "argument for --test-threads must be a number > 0 (error: " + reason + ")";
}
std::string seed_error(const std::string& reason) {
    return "argument for --shuffle-seed must be a number (error: " + reason + ")";
}

const std::string empty_string = "cannot parse integer from empty string";
const std::string invalid_digit = "invalid digit found in string";
const std::string too_large = "number too large to fit in target type";

const std::string unit_var = "VESK_TEST_TIME_UNIT";
const std::string integration_var = "VESK_TEST_TIME_INTEGRATION";
const std::string doctest_var = "VESK_TEST_TIME_DOCTEST";

std::string no_comma(const std::string& name, const std::string& value) {
    return "Duration variable " + name + " expected to have 2 numbers separated by comma, but got " + value;
}
std::string not_a_number(const std::string& name, const std::string& part) {
    return "Duration value in variable " + name + " is expected to be a number, but got " + part;
}
const std::string warn_above_critical = "Test execution warn time should be less or equal to the critical time";

const std::vector<std::string> time_gate{"-Zunstable-options", "--report-time"};

const RejectCase rejected_cases[] = {
    // Reading: missing values, unknown options, flags with values.
    {"missing_value_last", {"--test-threads"}, {}, usage, "Argument to option 'test-threads' missing"},
    {"missing_value_after_others", {"--skip", "a", "--logfile"}, {}, usage, "Argument to option 'logfile' missing"},
    {"missing_short_value", {"-Z"}, {}, usage, "Argument to option 'Z' missing"},
    {"missing_short_value_end_of_group", {"-qZ"}, {}, usage, "Argument to option 'Z' missing"},
    {"unknown_short", {"-v"}, {}, usage, "Unrecognized option: 'v'"},
    {"unknown_short_inside_group", {"-qv"}, {}, usage, "Unrecognized option: 'v'"},
    {"unknown_short_non_ascii", {"-\xc3\xa9"}, {}, usage, "Unrecognized option: '\xc3\xa9'"},
    {"unknown_long", {"--bogus"}, {}, usage, "Unrecognized option: 'bogus'"},
    {"unknown_long_with_value", {"--bogus=1"}, {}, usage, "Unrecognized option: 'bogus'"},
    {"single_dash_long_name", {"-exact"}, {}, usage, "Unrecognized option: 'e'"},
    {"flag_with_value", {"--exact=1"}, {}, usage, "Option 'exact' does not take an argument"},
    {"flag_with_empty_value", {"--exact="}, {}, usage, "Option 'exact' does not take an argument"},
    {"help_with_value", {"--help=x"}, {}, usage, "Option 'help' does not take an argument"},
    {"first_error_wins", {"--bogus", "--exact=1"}, {}, usage, "Unrecognized option: 'bogus'"},
    // Repetitions, judged after reading.
    {"repeated_flag", {"--exact", "--exact"}, {}, usage, "Option 'exact' given more than once"},
    {"help_both_spellings", {"-h", "--help"}, {}, usage, "Option 'help' given more than once"},
    {"help_short_twice", {"-hh"}, {}, usage, "Option 'help' given more than once"},
    {"quiet_both_spellings", {"-q", "--quiet"}, {}, usage, "Option 'quiet' given more than once"},
    {"short_only_repeated", {"-Za", "-Z", "b"}, {}, usage, "Option 'Z' given more than once"},
    {"repeated_value_option", {"--color", "auto", "--color=never"}, {}, usage, "Option 'color' given more than once"},
    {"repeated_hidden_flag", {"--nocapture", "--nocapture"}, {}, usage, "Option 'nocapture' given more than once"},
    {"unknown_wins_over_repetition", {"--exact", "--exact", "--bogus"}, {}, usage, "Unrecognized option: 'bogus'"},
    {"missing_wins_over_repetition", {"--exact", "--exact", "--skip"}, {}, usage, "Argument to option 'skip' missing"},
    {"unknown_wins_over_help", {"--help", "--bogus"}, {}, usage, "Unrecognized option: 'bogus'"},
    {"unknown_before_help", {"--bogus", "--help"}, {}, usage, "Unrecognized option: 'bogus'"},
    // The experimental gate.
    {"gate_without_bootstrap", {"-Z", "unstable-options"}, {}, usage, dev_only_gate},
    {"gate_bootstrap_not_utf8", {"-Z", "unstable-options"}, {{gate_key, not_utf8}}, usage, dev_only_gate},
    {"gate_bad_value_without_bootstrap", {"-Z", "other"}, {}, usage, dev_only_gate},
    {"gate_bad_value", {"-Z", "other"}, gate_variable, usage, "Unrecognized option to `Z`"},
    {"gate_value_is_case_sensitive", {"-ZUnstable-options"}, gate_variable, usage, "Unrecognized option to `Z`"},
    {"force_run_in_process_gated", {"--force-run-in-process"}, {}, usage, gated("force-run-in-process", "flag")},
    {"exclude_should_panic_gated", {"--exclude-should-panic"}, {}, usage, gated("exclude-should-panic", "flag")},
    {"fail_fast_gated", {"--fail-fast"}, {}, usage, gated("fail-fast", "flag")},
    {"report_time_gated", {"--report-time"}, gate_variable, usage, gated("report-time", "flag")},
    {"ensure_time_gated", {"--ensure-time"}, {}, usage, gated("ensure-time", "flag")},
    {"shuffle_gated", {"--shuffle"}, {}, usage, gated("shuffle", "flag")},
    {"shuffle_seed_gated", {"--shuffle-seed", "1"}, {}, usage, gated("shuffle-seed", "option")},
    {"gated_in_check_order", {"--shuffle-seed", "1", "--shuffle", "--fail-fast", "--force-run-in-process"}, {},
     usage, gated("force-run-in-process", "flag")},
    {"gated_flag_before_bad_time_variable", {"--report-time"}, {{unit_var, "x"}}, usage,
     gated("report-time", "flag")},
    {"json_gated", {"--format", "json"}, {}, usage, gated("json", "format")},
    {"junit_gated", {"--format=junit"}, {}, usage, gated("junit", "format")},
    // Time-threshold variables stop the runner.
    {"time_no_comma", time_gate, with_gate({{unit_var, "5"}}), fatal, no_comma(unit_var, "5")},
    {"time_empty_value", time_gate, with_gate({{unit_var, ""}}), fatal, no_comma(unit_var, "")},
    {"time_bad_warn", time_gate, with_gate({{integration_var, "a,5"}}), fatal, not_a_number(integration_var, "a")},
    {"time_bad_critical", time_gate, with_gate({{doctest_var, "5,b"}}), fatal, not_a_number(doctest_var, "b")},
    {"time_split_at_first_comma", time_gate, with_gate({{unit_var, "5,6,7"}}), fatal, not_a_number(unit_var, "6,7")},
    {"time_blank_is_not_a_digit", time_gate, with_gate({{unit_var, " 5,6"}}), fatal, not_a_number(unit_var, " 5")},
    {"time_empty_part", time_gate, with_gate({{unit_var, "5,"}}), fatal, not_a_number(unit_var, "")},
    {"time_negative", time_gate, with_gate({{unit_var, "-1,5"}}), fatal, not_a_number(unit_var, "-1")},
    {"time_too_large", time_gate, with_gate({{unit_var, "1,18446744073709551616"}}), fatal,
     not_a_number(unit_var, "18446744073709551616")},
    {"time_warn_above_critical", {"-Zunstable-options", "--ensure-time"}, with_gate({{doctest_var, "9,5"}}), fatal,
     warn_above_critical},
    {"time_variables_read_in_order", time_gate, with_gate({{unit_var, "x"}, {integration_var, "y"}}), fatal,
     no_comma(unit_var, "x")},
    {"time_variable_before_later_checks", {"-Zunstable-options", "--report-time", "--color=blue"},
     with_gate({{integration_var, "x"}}), fatal, no_comma(integration_var, "x")},
    // Shuffle seed: the option is a usage error, the variable stops the runner.
    {"seed_not_a_number", {"-Zunstable-options", "--shuffle-seed", "x"}, gate_variable, usage, seed_error(invalid_digit)},
    {"seed_empty", {"-Zunstable-options", "--shuffle-seed="}, gate_variable, usage, seed_error(empty_string)},
    {"seed_lone_plus", {"-Zunstable-options", "--shuffle-seed=+"}, gate_variable, usage, seed_error(invalid_digit)},
    {"seed_negative", {"-Zunstable-options", "--shuffle-seed", "-1"}, gate_variable, usage, seed_error(invalid_digit)},
    {"seed_too_large", {"-Zunstable-options", "--shuffle-seed", "18446744073709551616"}, gate_variable, usage,
     seed_error(too_large)},
    {"seed_variable_bad", {"-Zunstable-options"}, with_gate({{"VESK_TEST_SHUFFLE_SEED", "abc"}}), fatal,
     "VESK_TEST_SHUFFLE_SEED is `abc`, should be a number."},
    {"seed_variable_empty", {"-Zunstable-options"}, with_gate({{"VESK_TEST_SHUFFLE_SEED", ""}}), fatal,
     "VESK_TEST_SHUFFLE_SEED is ``, should be a number."},
    {"seed_before_ignored_conflict", {"-Zunstable-options", "--shuffle-seed=x", "--include-ignored", "--ignored"},
     gate_variable, usage, seed_error(invalid_digit)},
    // Ignored tests.
    {"ignored_conflict", {"--include-ignored", "--ignored"}, {}, usage,
     "the options --include-ignored and --ignored are mutually exclusive"},
    {"ignored_conflict_before_threads", {"--test-threads=0", "--ignored", "--include-ignored"}, {}, usage,
     "the options --include-ignored and --ignored are mutually exclusive"},
    // Thread count: every error of the integer reader.
    {"threads_zero", {"--test-threads=0"}, {}, usage, "argument for --test-threads must not be 0"},
    {"threads_zero_with_plus", {"--test-threads", "+0"}, {}, usage, "argument for --test-threads must not be 0"},
    {"threads_zeros", {"--test-threads", "000"}, {}, usage, "argument for --test-threads must not be 0"},
    {"threads_not_a_number", {"--test-threads=x"}, {}, usage, threads_error(invalid_digit)},
    {"threads_empty", {"--test-threads="}, {}, usage, threads_error(empty_string)},
    {"threads_lone_plus", {"--test-threads=+"}, {}, usage, threads_error(invalid_digit)},
    {"threads_negative", {"--test-threads", "-1"}, {}, usage, threads_error(invalid_digit)},
    {"threads_trailing_blank", {"--test-threads", "2 "}, {}, usage, threads_error(invalid_digit)},
    {"threads_too_large", {"--test-threads=99999999999999999999"}, {}, usage, threads_error(too_large)},
    {"threads_before_color", {"--color=blue", "--test-threads=x"}, {}, usage, threads_error(invalid_digit)},
    // Colour and format.
    {"color_unknown", {"--color=blue"}, {}, usage, "argument for --color must be auto, always, or never (was blue)"},
    {"color_case_sensitive", {"--color", "Auto"}, {}, usage,
     "argument for --color must be auto, always, or never (was Auto)"},
    {"color_empty", {"--color="}, {}, usage, "argument for --color must be auto, always, or never (was )"},
    {"color_before_format", {"--format=xml", "--color=blue"}, {}, usage,
     "argument for --color must be auto, always, or never (was blue)"},
    {"format_unknown", {"--format", "xml"}, {}, usage,
     "argument for --format must be pretty, terse, json or junit (was xml)"},
    {"format_case_sensitive", {"--format=Pretty"}, {}, usage,
     "argument for --format must be pretty, terse, json or junit (was Pretty)"},
    {"format_no_abbreviation", {"-Zunstable-options", "--format=js"}, gate_variable, usage,
     "argument for --format must be pretty, terse, json or junit (was js)"},
};

INSTANTIATE_TEST_SUITE_P(Table, RejectedCommandLine, testing::ValuesIn(rejected_cases),
                         [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Help: asked for by -h or --help, it wins over every value check.

struct HelpCase {
    std::string label;
    std::vector<std::string> arguments;
};

void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.label << " " << joined(c.arguments); }

class HelpRequest : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpRequest, PrintsHelpForTheInvokedName) {
    const auto parsed = read(GetParam().arguments, {});
    EXPECT_EQ(parsed.outcome, Outcome::help);
    EXPECT_EQ(parsed.text, cli::help_text(program, suite));
    EXPECT_TRUE(parsed.text.starts_with("Usage: native_vesk [OPTIONS] [FILTERS...]\n"));
}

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

TEST(CommandLine, WithoutEvenAProgramNameRunsWithDefaults) {
    const auto parsed = read_command_line({}, fake_environment({}), suite);
    ASSERT_EQ(parsed.outcome, Outcome::run);
    EXPECT_EQ(describe(parsed.options), describe(RunnerOptions{}));
}

TEST(CommandLine, LogfileWarningText) { EXPECT_EQ(logfile_warning, "warning: `--logfile` is deprecated"); }

}  // namespace
}  // namespace nv::runner::selftest

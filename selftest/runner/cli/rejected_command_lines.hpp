// Rejected command lines and unreadable variables, each with the one message
// it gets: read in process by command_line_test.cpp and, for a row of each
// kind, given to the built executable by process_test.cpp.
#pragma once

#include "fake_environment.hpp"
#include "runner/cli/command_line.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace nv::runner::selftest {

// Wraps each argument in its own brackets so that blanks and empty arguments stay visible:
// {"--skip", "a b"} gives "[--skip][a b]", {"--color="} gives "[--color=]", and an empty list
// gives an empty string.
inline std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += "[" + argument + "]";
    return text;
}

// dev_only_gate and gated() spell this name out again inside their messages, so a rename has to be
// made in all three places.
inline const std::string gate_key = "VESK_TEST_BOOTSTRAP";
// Opens the variable's half of the gate; the other half is -Z unstable-options on the command
// line. The value 1 is not special: a row below sets an empty value and still gets past the check
// for the variable. Stays below gate_key, since inline variables of one header are initialised in
// the order they are defined.
inline const Variables gate_variable{{gate_key, "1"}};

// Adds the gate variable to a row's own variables, so that the row gets as far as the error it is
// about. The parameter is taken by value, which lets a row pass a braced list:
// with_gate({{unit_var, "5"}}) holds two entries, the unit variable and the gate.
inline Variables with_gate(Variables more) {
    more.emplace(gate_key, "1");
    return more;
}

// One rejected input and what it must lead to. The rows below fill the fields by position, so a
// new or moved field means going through the whole table.
struct RejectCase {
    // Names the row in the text that PrintTo writes.
    std::string label;
    std::vector<std::string> arguments;
    // An empty map here means that the row sets no variables, so the gate is closed unless
    // gate_variable or with_gate is used.
    Variables variables;
    ParsedCommandLine::Outcome outcome;  // usage_error or fatal_error
    // The full text, not a fragment: where a value is quoted back, it appears here exactly as it
    // was given, blanks included.
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RejectCase. With it a failing row reads like "missing_short_value [-Z]"; without it the
// parameter would be dumped as raw bytes.
inline void PrintTo(const RejectCase& c, std::ostream* out) { *out << c.label << " " << joined(c.arguments); }

// Short names that keep a row on one line. In the table, usage goes with a mistake on the command
// line, including a gated option used without its gate.
inline constexpr auto usage = ParsedCommandLine::Outcome::usage_error;
// In the table, fatal goes with a time or shuffle-seed variable whose content can't be used, even
// though the command line itself is in order.
inline constexpr auto fatal = ParsedCommandLine::Outcome::fatal_error;

// Expected when -Z is given while the variable is absent or not UTF-8. It comes before any
// judgement of the value: "-Z other" gets this text with the variable unset, and "Unrecognized
// option to `Z`" once it is set.
inline const std::string dev_only_gate =
    "the option `Z` is accepted only by development builds: "
    "set VESK_TEST_BOOTSTRAP to 1 (or any other value) and pass -Z unstable-options";

// The message for a gated name used without -Z, where what is "flag", "option" or "format":
// gated("json", "format") starts with: The "json" format is accepted only by development builds.
// Setting the variable alone does not change the text, as the rows report_time_gated and
// json_gated_with_bootstrap_alone show.
inline std::string gated(const std::string& name, const std::string& what) {
    return "The \"" + name + "\" " + what +
           " is accepted only by development builds and only with -Z unstable-options: "
           "set VESK_TEST_BOOTSTRAP to 1 (or any other value) and pass -Z unstable-options";
}

// Wraps a reason from the integer reader. Zero does not come this way: "0", "+0" and "000" are
// read as numbers and then refused with a message of their own, "must not be 0".
inline std::string threads_error(const std::string& reason) {
    return "argument for --test-threads must be a number > 0 (error: " + reason + ")";
}
// Takes the same reasons as threads_error, but its text asks for a number without the "> 0". It
// serves the option only; a bad seed variable has another message and another outcome.
inline std::string seed_error(const std::string& reason) {
    return "argument for --shuffle-seed must be a number (error: " + reason + ")";
}

// For a value that is given but empty, as in "--test-threads=". A value that is missing altogether
// fails earlier, with "Argument to option 'test-threads' missing".
inline const std::string empty_string = "cannot parse integer from empty string";
// Covers more than letters: a lone "+", the sign in "-1" and the blank at the end of "2 " all
// count as invalid digits, while a "+" before digits is accepted.
inline const std::string invalid_digit = "invalid digit found in string";
// The seed row uses 18446744073709551616, one more than the largest unsigned 64-bit value, so it
// sits right at the limit.
inline const std::string too_large = "number too large to fit in target type";

// Read before integration_var: with "x" in this one and "y" in the other, only this one is
// reported.
inline const std::string unit_var = "VESK_TEST_TIME_UNIT";
// Also used to show that a bad time variable is reported ahead of a bad --color value.
inline const std::string integration_var = "VESK_TEST_TIME_INTEGRATION";
inline const std::string doctest_var = "VESK_TEST_TIME_DOCTEST";

// For a value with no comma at all. An empty value counts as one, and the message then ends in
// "but got " with the blank kept.
inline std::string no_comma(const std::string& name, const std::string& value) {
    return "Duration variable " + name + " expected to have 2 numbers separated by comma, but got " + value;
}
// Takes only the half that failed, not the whole value. The value is split at its first comma, so
// "5,6,7" gives "5" and "6,7", and the second half is reported. Blanks are not trimmed (" 5"
// fails), and a half that is too large gets this same text, unlike a thread count or seed.
inline std::string not_a_number(const std::string& name, const std::string& part) {
    return "Duration value in variable " + name + " is expected to be a number, but got " + part;
}
// Reached only after both halves were read as numbers, as in "9,5", where 9 is above 5. The text
// names neither the variable nor the values.
inline const std::string warn_above_critical = "Test execution warn time should be less or equal to the critical time";

// Has only the command-line half of the gate, so rows pair it with with_gate(); otherwise they
// would stop at dev_only_gate before a time variable is looked at.
inline const std::vector<std::string> time_gate{"-Zunstable-options", "--report-time"};

// Rows with two mistakes pin down which is reported. Reading errors come first, in command-line
// order, then repetitions: {"--exact", "--exact", "--bogus"} reports 'bogus'. The gate precedes
// the time variables, the seed precedes the ignored conflict, and after that come threads, colour
// and format. Reordering the checks in the parser breaks these rows. Short options are read letter
// by letter, so "-exact" fails at 'e' and "-qZ" lacks a value for Z. The table must stay below the
// strings it copies, because they are initialised in order of definition.
inline const std::vector<RejectCase> rejected_command_lines = {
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
    {"gate_bad_attached_value_empty_bootstrap", {"-Zfoo"}, {{gate_key, ""}}, usage, "Unrecognized option to `Z`"},
    {"gate_value_is_case_sensitive", {"-ZUnstable-options"}, gate_variable, usage, "Unrecognized option to `Z`"},
    {"force_run_in_process_gated", {"--force-run-in-process"}, {}, usage, gated("force-run-in-process", "flag")},
    {"exclude_should_panic_gated", {"--exclude-should-panic"}, {}, usage, gated("exclude-should-panic", "flag")},
    {"fail_fast_gated", {"--fail-fast"}, {}, usage, gated("fail-fast", "flag")},
    {"report_time_gated", {"--report-time"}, gate_variable, usage, gated("report-time", "flag")},
    {"ensure_time_gated", {"--ensure-time"}, {}, usage, gated("ensure-time", "flag")},
    {"shuffle_gated", {"--shuffle"}, {}, usage, gated("shuffle", "flag")},
    {"shuffle_seed_gated", {"--shuffle-seed", "1"}, {}, usage, gated("shuffle-seed", "option")},
    {"gated_in_check_order",
     {"--shuffle-seed", "1", "--shuffle", "--fail-fast", "--force-run-in-process"},
     {},
     usage,
     gated("force-run-in-process", "flag")},
    {"gated_flag_before_bad_time_variable", {"--report-time"}, {{unit_var, "x"}}, usage, gated("report-time", "flag")},
    {"json_gated", {"--format", "json"}, {}, usage, gated("json", "format")},
    {"json_gated_with_bootstrap_alone", {"--format", "json"}, {{gate_key, ""}}, usage, gated("json", "format")},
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
    {"time_warn_above_critical",
     {"-Zunstable-options", "--ensure-time"},
     with_gate({{doctest_var, "9,5"}}),
     fatal,
     warn_above_critical},
    {"time_variables_read_in_order", time_gate, with_gate({{unit_var, "x"}, {integration_var, "y"}}), fatal,
     no_comma(unit_var, "x")},
    {"time_variable_before_later_checks",
     {"-Zunstable-options", "--report-time", "--color=blue"},
     with_gate({{integration_var, "x"}}),
     fatal,
     no_comma(integration_var, "x")},
    // Shuffle seed: the option is a usage error, the variable stops the runner.
    {"seed_not_a_number",
     {"-Zunstable-options", "--shuffle-seed", "x"},
     gate_variable,
     usage,
     seed_error(invalid_digit)},
    {"seed_empty", {"-Zunstable-options", "--shuffle-seed="}, gate_variable, usage, seed_error(empty_string)},
    {"seed_lone_plus", {"-Zunstable-options", "--shuffle-seed=+"}, gate_variable, usage, seed_error(invalid_digit)},
    {"seed_negative", {"-Zunstable-options", "--shuffle-seed", "-1"}, gate_variable, usage, seed_error(invalid_digit)},
    {"seed_too_large",
     {"-Zunstable-options", "--shuffle-seed", "18446744073709551616"},
     gate_variable,
     usage,
     seed_error(too_large)},
    {"seed_variable_bad",
     {"-Zunstable-options"},
     with_gate({{"VESK_TEST_SHUFFLE_SEED", "abc"}}),
     fatal,
     "VESK_TEST_SHUFFLE_SEED is `abc`, should be a number."},
    {"seed_variable_empty",
     {"-Zunstable-options"},
     with_gate({{"VESK_TEST_SHUFFLE_SEED", ""}}),
     fatal,
     "VESK_TEST_SHUFFLE_SEED is ``, should be a number."},
    {"seed_before_ignored_conflict",
     {"-Zunstable-options", "--shuffle-seed=x", "--include-ignored", "--ignored"},
     gate_variable,
     usage,
     seed_error(invalid_digit)},
    // Ignored tests.
    {"ignored_conflict",
     {"--include-ignored", "--ignored"},
     {},
     usage,
     "the options --include-ignored and --ignored are mutually exclusive"},
    {"ignored_conflict_before_threads",
     {"--test-threads=0", "--ignored", "--include-ignored"},
     {},
     usage,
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
    {"color_case_sensitive",
     {"--color", "Auto"},
     {},
     usage,
     "argument for --color must be auto, always, or never (was Auto)"},
    {"color_empty", {"--color="}, {}, usage, "argument for --color must be auto, always, or never (was )"},
    {"color_before_format",
     {"--format=xml", "--color=blue"},
     {},
     usage,
     "argument for --color must be auto, always, or never (was blue)"},
    {"format_unknown",
     {"--format", "xml"},
     {},
     usage,
     "argument for --format must be pretty, terse, json or junit (was xml)"},
    {"format_case_sensitive",
     {"--format=Pretty"},
     {},
     usage,
     "argument for --format must be pretty, terse, json or junit (was Pretty)"},
    {"format_no_abbreviation",
     {"-Zunstable-options", "--format=js"},
     gate_variable,
     usage,
     "argument for --format must be pretty, terse, json or junit (was js)"},
};

}  // namespace nv::runner::selftest

// The built native_vesk executable, run with command lines that end before
// any test runs: exact standard output, standard error and exit status.
// Nothing may reach standard output when the command line is rejected.
#include "common/runner_variables.hpp"
#include "harness/command.hpp"
#include "platform/tempdir.hpp"
#include "runner/cli/command_line.hpp"
#include "build_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace nv::runner::selftest {
namespace {

const std::string executable = NV_NATIVE_VESK;

using Settings = std::vector<std::pair<std::string, std::string>>;

harness::Outcome run_native_vesk(const std::vector<std::string>& arguments, const Settings& settings = {}) {
    harness::Command command(executable);
    // Every variable the runner reads, removed from the inherited environment
    // so that the developer's own settings cannot change a result.
    for (const std::string_view name : common::runner_variables) command.env_remove(std::string(name));
    for (const auto& [name, value] : settings) command.env_set(name, value);
    for (const auto& argument : arguments) command.arg(argument);
    return harness::run_to_completion(command);
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += "[" + argument + "]";
    return text;
}

// ---------------------------------------------------------------------------
// Rejected command lines: "error: {message}\n" on standard error, status 101.

struct UsageCase {
    std::string label;
    std::vector<std::string> arguments;
    Settings settings;
    std::string message;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.label << " " << joined(c.arguments); }

class RejectedByTheExecutable : public testing::TestWithParam<UsageCase> {};

TEST_P(RejectedByTheExecutable, ErrorLineAndStatus101) {
    const auto& c = GetParam();
    const auto outcome = run_native_vesk(c.arguments, c.settings);
    EXPECT_EQ(outcome.exit_code(), 101);
    EXPECT_EQ(outcome.stdout_bytes, "");
    EXPECT_EQ(outcome.stderr_bytes, "error: " + c.message + "\n");
}

const Settings bootstrap{{"VESK_TEST_BOOTSTRAP", ""}};

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedByTheExecutable,
    testing::Values(
        UsageCase{"threads_zero", {"--test-threads=0"}, {}, "argument for --test-threads must not be 0"},
        UsageCase{"threads_not_a_number", {"--test-threads=x"}, {},
                  "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        UsageCase{"threads_missing", {"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
        UsageCase{"repeated", {"--exact", "--exact"}, {}, "Option 'exact' given more than once"},
        UsageCase{"help_repeated", {"-h", "--help"}, {}, "Option 'help' given more than once"},
        UsageCase{"flag_with_value", {"--exact=1"}, {}, "Option 'exact' does not take an argument"},
        UsageCase{"unknown_short", {"-v"}, {}, "Unrecognized option: 'v'"},
        UsageCase{"unknown_after_help", {"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
        UsageCase{"color", {"--color=blue"}, {}, "argument for --color must be auto, always, or never (was blue)"},
        UsageCase{"format", {"--format", "xml"}, {},
                  "argument for --format must be pretty, terse, json or junit (was xml)"},
        UsageCase{"ignored_conflict", {"--include-ignored", "--ignored"}, {},
                  "the options --include-ignored and --ignored are mutually exclusive"},
        UsageCase{"gate_without_bootstrap", {"-Z", "unstable-options"}, {},
                  "the option `Z` is accepted only by development builds: "
                  "set VESK_TEST_BOOTSTRAP (any value, even empty) and pass -Z unstable-options"},
        UsageCase{"gate_bad_value", {"-Zfoo"}, bootstrap, "Unrecognized option to `Z`"},
        UsageCase{"json_without_gate", {"--format", "json"}, bootstrap,
                  "The \"json\" format is accepted only by development builds and only with -Z unstable-options: "
                  "set VESK_TEST_BOOTSTRAP (any value, even empty) and pass -Z unstable-options"},
        UsageCase{"shuffle_without_gate", {"--shuffle"}, {},
                  "The \"shuffle\" flag is accepted only by development builds and only with -Z unstable-options: "
                  "set VESK_TEST_BOOTSTRAP (any value, even empty) and pass -Z unstable-options"},
        UsageCase{"seed_not_a_number", {"-Zunstable-options", "--shuffle-seed", "-1"}, bootstrap,
                  "argument for --shuffle-seed must be a number (error: invalid digit found in string)"}),
    [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Unreadable settings stop the runner with a failure notice, status 101.

struct FatalCase {
    std::string label;
    std::vector<std::string> arguments;
    Settings settings;
    std::string message;
};

void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.label << " " << joined(c.arguments); }

class StoppedByASetting : public testing::TestWithParam<FatalCase> {};

TEST_P(StoppedByASetting, FailureNoticeAndStatus101) {
    const auto& c = GetParam();
    const auto outcome = run_native_vesk(c.arguments, c.settings);
    EXPECT_EQ(outcome.exit_code(), 101);
    EXPECT_EQ(outcome.stdout_bytes, "");
    EXPECT_TRUE(outcome.stderr_bytes.starts_with("\nthread 'main'")) << outcome.stderr_bytes;
    EXPECT_NE(outcome.stderr_bytes.find(":\n" + c.message + "\n"), std::string::npos) << outcome.stderr_bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoppedByASetting,
    testing::Values(
        FatalCase{"time_variable_without_comma",
                  {"-Zunstable-options", "--report-time"},
                  {{"VESK_TEST_BOOTSTRAP", "1"}, {"VESK_TEST_TIME_UNIT", "5"}},
                  "Duration variable VESK_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 5"},
        FatalCase{"time_warn_above_critical",
                  {"-Zunstable-options", "--ensure-time"},
                  {{"VESK_TEST_BOOTSTRAP", "1"}, {"VESK_TEST_TIME_INTEGRATION", "900,100"}},
                  "Test execution warn time should be less or equal to the critical time"},
        FatalCase{"shuffle_seed_variable",
                  {"-Zunstable-options"},
                  {{"VESK_TEST_BOOTSTRAP", "1"}, {"VESK_TEST_SHUFFLE_SEED", "abc"}},
                  "VESK_TEST_SHUFFLE_SEED is `abc`, should be a number."},
        // Read only because a run needs the default thread count; the filter
        // matches nothing, so no test would have run anyway.
        FatalCase{"thread_count_variable",
                  {"no_such_test"},
                  {{"VESK_TEST_THREADS", "0"}},
                  "VESK_TEST_THREADS is `0`, should be a positive integer."}),
    [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Accepted command lines that never start a test.

// golden/help.txt, which is the help of the suite's own registry, with the
// name the executable was invoked by.
std::string golden_help_for(const std::string& invoked_name) {
    std::ifstream in(std::string(NV_RUNNER_CLI_GOLDEN_DIR) + "/help.txt", std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    const std::string golden_usage = "Usage: native_vesk ";
    EXPECT_TRUE(text.starts_with(golden_usage));
    return text.replace(0, golden_usage.size(), "Usage: " + invoked_name + " ");
}

TEST(HelpFromTheExecutable, PrintsTheHelpTextWithTheInvokedName) {
    const std::string expected = golden_help_for(executable);
    for (const auto& arguments : {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h", "--color=blue"}}) {
        const auto outcome = run_native_vesk(arguments);
        EXPECT_EQ(outcome.exit_code(), 0) << joined(arguments);
        EXPECT_EQ(outcome.stdout_bytes, expected) << joined(arguments);
        EXPECT_EQ(outcome.stderr_bytes, "") << joined(arguments);
    }
}

TEST(ListingFromTheExecutable, DoesNotReadTheThreadCountVariable) {
    const auto plain = run_native_vesk({"--list"});
    const auto with_bad_variable = run_native_vesk({"--list"}, {{"VESK_TEST_THREADS", "abc"}});
    EXPECT_EQ(plain.exit_code(), 0);
    EXPECT_EQ(with_bad_variable.exit_code(), 0);
    EXPECT_EQ(with_bad_variable.stderr_bytes, "");
    EXPECT_EQ(with_bad_variable.stdout_bytes, plain.stdout_bytes);
}

TEST(ListingFromTheExecutable, LogfileWarningComesFirstOnTheSameLine) {
    const auto directory = platform::TempDir::create("runner_cli_logfile");
    const auto log_path = (directory.path() / "log.txt").string();
    const auto listing = run_native_vesk({"--list"});
    const auto with_log = run_native_vesk({"--list", "--logfile", log_path});
    EXPECT_EQ(with_log.exit_code(), 0);
    EXPECT_EQ(with_log.stderr_bytes, "");
    ASSERT_FALSE(listing.stdout_bytes.empty());
    EXPECT_EQ(with_log.stdout_bytes, std::string(logfile_warning) + listing.stdout_bytes.str());
    EXPECT_TRUE(std::filesystem::exists(log_path));
}

TEST(RunFromTheExecutable, DoubleDashMakesListAFilter) {
    const auto outcome = run_native_vesk({"--", "--list"});
    EXPECT_EQ(outcome.exit_code(), 0);
    EXPECT_EQ(outcome.stderr_bytes, "");
    EXPECT_NE(outcome.stdout_bytes.find("running 0 tests"), std::string::npos) << outcome.stdout_bytes;
}

TEST(RunFromTheExecutable, GateOpenedWithEmptyBootstrapAcceptsJson) {
    const auto outcome = run_native_vesk({"-Z", "unstable-options", "--format", "json", "--list"}, bootstrap);
    EXPECT_EQ(outcome.exit_code(), 0);
    EXPECT_EQ(outcome.stderr_bytes, "");
    EXPECT_FALSE(outcome.stdout_bytes.empty());
}

TEST(RunFromTheExecutable, GoodThreadCountVariableIsAccepted) {
    const auto outcome = run_native_vesk({"no_such_test"}, {{"VESK_TEST_THREADS", "+4"}});
    EXPECT_EQ(outcome.exit_code(), 0);
    EXPECT_EQ(outcome.stderr_bytes, "");
    EXPECT_NE(outcome.stdout_bytes.find("running 0 tests"), std::string::npos) << outcome.stdout_bytes;
}

}  // namespace
}  // namespace nv::runner::selftest

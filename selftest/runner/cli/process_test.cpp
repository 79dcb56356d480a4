// The built native_vesk executable, run with command lines that end before
// any test runs: exact standard output, standard error and exit status.
// Nothing may reach standard output when the command line is rejected.
#include "common/runner_variables.hpp"
#include "harness/command.hpp"
#include "platform/tempdir.hpp"
#include "rejected_command_lines.hpp"
#include "build_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nv::runner::selftest {
namespace {

const std::string executable = NV_NATIVE_VESK;

harness::Outcome run_native_vesk(const std::vector<std::string>& arguments, const Variables& settings = {}) {
    harness::Command command(executable);
    // Every variable the runner reads, removed from the inherited environment
    // so that the developer's own settings cannot change a result.
    for (const std::string_view name : common::runner_variables) command.env_remove(std::string(name));
    for (const std::string_view name : common::ci_variables) command.env_remove(std::string(name));
    for (const auto& [name, value] : settings) command.env_set(name, value);
    for (const auto& argument : arguments) command.arg(argument);
    return harness::run_to_completion(command);
}

// ---------------------------------------------------------------------------
// Rejected command lines and unreadable settings: status 101, nothing on
// standard output; a usage error is "error: {message}\n" on standard error,
// an unreadable setting stops the runner with a failure notice.

// The rows of rejected_command_lines.hpp seen from outside as well: each kind
// of message, with the gate's variable empty and set.
const std::string_view rows_for_the_executable[] = {
    "missing_value_last", "unknown_short", "unknown_wins_over_help", "flag_with_value", "repeated_flag",
    "help_both_spellings", "gate_without_bootstrap", "gate_bad_attached_value_empty_bootstrap",
    "json_gated_with_bootstrap_alone", "shuffle_gated", "seed_negative", "ignored_conflict", "threads_zero",
    "threads_not_a_number", "color_unknown", "format_unknown", "time_no_comma", "time_warn_above_critical",
    "seed_variable_bad"};

std::vector<RejectCase> rejected_by_the_executable() {
    std::vector<RejectCase> cases;
    for (const auto label : rows_for_the_executable) {
        const auto row = std::find_if(rejected_command_lines.begin(), rejected_command_lines.end(),
                                      [&](const RejectCase& c) { return c.label == label; });
        if (row == rejected_command_lines.end()) throw std::logic_error("no row " + std::string(label));
        cases.push_back(*row);
    }
    // Read only because a run needs the default thread count, so only a run
    // shows it; the filter matches nothing, so no test would have run anyway.
    cases.push_back({"thread_count_variable", {"no_such_test"}, {{"VESK_TEST_THREADS", "0"}}, fatal,
                     "VESK_TEST_THREADS is `0`, should be a positive integer."});
    return cases;
}

class RejectedByTheExecutable : public testing::TestWithParam<RejectCase> {};

TEST_P(RejectedByTheExecutable, MessageAndStatus101) {
    const auto& c = GetParam();
    const auto outcome = run_native_vesk(c.arguments, c.variables);
    EXPECT_EQ(outcome.exit_code(), 101);
    EXPECT_EQ(outcome.stdout_bytes, "");
    if (c.outcome == usage) {
        EXPECT_EQ(outcome.stderr_bytes, "error: " + c.message + "\n");
    } else {
        EXPECT_TRUE(outcome.stderr_bytes.starts_with("\nthread 'main'")) << outcome.stderr_bytes;
        EXPECT_NE(outcome.stderr_bytes.find(":\n" + c.message + "\n"), std::string::npos) << outcome.stderr_bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RejectedByTheExecutable, testing::ValuesIn(rejected_by_the_executable()),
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
    const auto directory = platform::TempDir::create("cli_logfile");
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
    const auto outcome = run_native_vesk({"-Z", "unstable-options", "--format", "json", "--list"}, {{gate_key, ""}});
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

// The runner seen from outside: the synthetic suite is run as a process and
// its report, status and notices are checked.
#include "build_paths.hpp"
#include "common/runner_variables.hpp"
#include "harness/command.hpp"
#include "platform/tempdir.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <regex>
#include <sstream>

namespace nv::harness {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

// Starts the program with a controlled environment and waits for it to end. The outcome holds its
// status and both output streams, which is all these tests judge by.
Outcome run_program(const std::string& program, std::vector<std::string> args, Variables env = {}) {
    Command command(program);
    // Variables the runner reads, cleared so the caller's environment cannot
    // change what these tests see.
    for (const std::string_view name : common::runner_variables) command.env_remove(std::string(name));
    for (const std::string_view name : common::ci_variables) command.env_remove(std::string(name));
    command.env_remove("TERM");
    // Setting has to come after clearing: a test may pass a variable that is also on the lists
    // above, and in the other order its value would be removed again.
    for (auto& [name, value] : env) command.env_set(name, value);
    for (auto& arg : args) command.arg(arg);
    return run_to_completion(command);
}

// The synthetic suite registers 13 tests, some of which fail or throw on purpose, so a status of
// 101 is the expected result in many of the tests below.
Outcome run_suite(std::vector<std::string> args, Variables env = {}) {
    return run_program(NV_SYNTHETIC_SUITE, std::move(args), std::move(env));
}

// The line ends are dropped. A final newline does not add an empty line, a last line without one
// still counts, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Names from lines "test NAME ... WORD" (pretty results) or "NAME: test" (listing), in order.
std::vector<std::string> names_in(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> names;
    for (const std::string& line : lines_of(text)) {
        std::smatch match;
        // regex_match needs the whole line to fit, so headings, summaries and the output of tests
        // are passed over. The first group of the pattern must be the name.
        if (std::regex_match(line, match, pattern)) names.push_back(match[1]);
    }
    return names;
}

std::vector<std::string> listed(const std::string& text) { return names_in(text, std::regex("(\\w+): test")); }
// "test alpha_passes ... ok" gives alpha_passes. The closing "test result: ok. ..." does not fit,
// because of the colon and the missing " ... ".
std::vector<std::string> reported(const std::string& text) {
    return names_in(text, std::regex("test (\\w+) \\.\\.\\. .*"));
}

using Names = std::vector<std::string>;

struct SelectionCase {
    std::vector<std::string> args;
    Names expected;
};

// Checks the selection through --list, so no test has to run. The expected names stay in registry
// order whatever the order of the filters: "zeta" before "alpha" still lists alpha_passes first.
TEST(Selection, FiltersSkipsExactAndIgnoredKeepRegistryOrder) {
    const Names all = {"alpha_passes", "beta_fails", "delta_prints", "epsilon_runs_long", "eta_prints_then_fails",
                       "fail_0", "fail_1", "fail_2", "fail_3", "gamma_prints", "iota_throws", "theta_ignored",
                       "zeta_is_slow"};
    // Filters match parts of names and are joined by "or", and an empty one matches everything.
    // With --exact the whole name must fit, so "fail_" selects nothing. A skip beats a filter:
    // fail_2 is both asked for and skipped, which leaves fail_3. Skipping "fail" also drops
    // beta_fails and eta_prints_then_fails. In the last case "--list" comes after "--" and so
    // counts as a filter, which no name matches.
    const SelectionCase cases[] = {
        {{}, all},
        {{""}, all},
        {{"fail_"}, {"fail_0", "fail_1", "fail_2", "fail_3"}},
        {{"--exact", "fail_"}, {}},
        {{"--exact", "fail_1"}, {"fail_1"}},
        {{"zeta", "alpha"}, {"alpha_passes", "zeta_is_slow"}},
        {{"--skip", "fail", "--skip", "alpha"}, {"delta_prints", "epsilon_runs_long", "gamma_prints", "iota_throws",
                                                  "theta_ignored", "zeta_is_slow"}},
        {{"--exact", "--skip", "fail_2", "fail_2", "fail_3"}, {"fail_3"}},
        {{"--ignored"}, {"theta_ignored"}},
        {{"--include-ignored", "theta"}, {"theta_ignored"}},
        {{"nomatch"}, {}},
        {{"--", "--list"}, {}},
    };
    for (const SelectionCase& c : cases) {
        std::vector<std::string> args = c.args;
        // The option goes in front because in the case with "--" anything added behind it would be
        // taken as a filter.
        args.insert(args.begin(), "--list");
        Outcome out = run_suite(args);
        EXPECT_EQ(out.exit_code(), 0) << testing::PrintToString(c.args) << out.stderr_text();
        EXPECT_EQ(listed(out.stdout_text()), c.expected) << testing::PrintToString(c.args);
    }
}

// Follows one passing and one failing test through the whole report: the count, a line for each,
// the captured failure, the list of failures and the totals. The suite has 13 tests and two are
// selected, so 11 are filtered out. A single failure is enough for status 101.
TEST(Run, CountersSummaryAndStatusForPassAndFail) {
    Outcome out = run_suite({"--exact", "alpha_passes", "beta_fails"});
    EXPECT_EQ(out.exit_code(), 101);
    const std::string text = out.stdout_text();
    EXPECT_NE(text.find("\nrunning 2 tests\n"), std::string::npos) << text;
    EXPECT_NE(text.find("test alpha_passes ... ok\n"), std::string::npos) << text;
    EXPECT_NE(text.find("test beta_fails ... FAILED\n"), std::string::npos) << text;
    EXPECT_NE(text.find("---- beta_fails stdout ----\n\nthread 'beta_fails' ("), std::string::npos) << text;
    EXPECT_NE(text.find("assertion `left == right` failed: beta should be zero\n  left: 1\n right: 0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nfailures:\n    beta_fails\n"), std::string::npos) << text;
    EXPECT_NE(text.find("test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 11 filtered out; finished in "),
              std::string::npos)
        << text;
}

// Selecting nothing is a success, not an error: the report is written with zero tests and all 13
// filtered out.
TEST(Run, AllPassingExitsZeroAndNoMatchRunsNothing) {
    Outcome pass = run_suite({"--exact", "alpha_passes"});
    EXPECT_EQ(pass.exit_code(), 0) << pass.stdout_text();
    EXPECT_NE(pass.stdout_text().find("\nrunning 1 test\n"), std::string::npos);
    Outcome none = run_suite({"nomatch"});
    EXPECT_EQ(none.exit_code(), 0);
    EXPECT_NE(none.stdout_text().find("running 0 tests"), std::string::npos);
    EXPECT_NE(none.stdout_text().find("0 passed; 0 failed; 0 ignored; 0 measured; 13 filtered out"), std::string::npos);
}

// The test's body fails on purpose. Status 0 in the first run therefore shows that it was not run,
// and the second run, which includes it, shows that it would have failed.
TEST(Run, IgnoredTestIsReportedWithItsReasonAndNotRun) {
    Outcome out = run_suite({"--exact", "theta_ignored"});
    EXPECT_EQ(out.exit_code(), 0) << out.stdout_text();
    EXPECT_NE(out.stdout_text().find("test theta_ignored ... ignored, not today\n"), std::string::npos);
    Outcome included = run_suite({"--include-ignored", "--exact", "theta_ignored"});
    EXPECT_EQ(included.exit_code(), 101);
    EXPECT_NE(included.stdout_text().find("an ignored test must not run"), std::string::npos);
}

// The four "fail_" tests would give status 101 if they ran, so status 0 shows that --bench alone
// starts none of them. Adding --test makes them run again, and their failures count.
TEST(Run, BenchWithoutTestReportsEverySelectedTestIgnored) {
    Outcome out = run_suite({"--bench", "fail_"});
    EXPECT_EQ(out.exit_code(), 0) << out.stdout_text();
    EXPECT_NE(out.stdout_text().find("0 passed; 0 failed; 4 ignored;"), std::string::npos) << out.stdout_text();
    Outcome with_test = run_suite({"--bench", "--test", "fail_"});
    EXPECT_EQ(with_test.exit_code(), 101);
}

// An exception from the test's body must not end the process without a report: the test fails and
// the exception's text appears in its output.
TEST(Run, ExceptionThatIsNotACheckFailsTheTestWithANotice) {
    Outcome out = run_suite({"--exact", "iota_throws"});
    EXPECT_EQ(out.exit_code(), 101);
    EXPECT_NE(out.stdout_text().find("iota broke"), std::string::npos) << out.stdout_text();
}

// Without capture the test's text goes straight to the output, so its first line lands directly
// behind "test gamma_prints ... ". That is possible only if this head was written before the test
// began.
TEST(Run, SerialRunWritesTheHeadBeforeTheTestRuns) {
    Outcome out = run_suite({"--test-threads=1", "--no-capture", "--exact", "gamma_prints"});
    EXPECT_EQ(out.exit_code(), 0);
    EXPECT_NE(out.stdout_text().find("test gamma_prints ... gamma line 0\n"), std::string::npos) << out.stdout_text();
}

// Each test prints 50 numbered lines while the other may be running. The expected block is
// searched for as one piece, so a single foreign, lost or reordered line makes the search fail.
// --show-output is needed because both tests pass.
TEST(Run, CaptureKeepsConcurrentTestsApart) {
    Outcome out = run_suite({"--test-threads=4", "--show-output", "gamma_prints", "delta_prints"});
    EXPECT_EQ(out.exit_code(), 0);
    const std::string text = out.stdout_text();
    std::string gamma = "---- gamma_prints stdout ----\n", delta = "---- delta_prints stdout ----\n";
    for (int i = 0; i < 50; ++i) gamma += "gamma line " + std::to_string(i) + "\n";
    for (int i = 0; i < 50; ++i) delta += "delta line " + std::to_string(i) + "\n";
    EXPECT_NE(text.find(gamma + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(delta + "\n"), std::string::npos) << text;
}

// The second search starts one character after the first hit, so it finds a repeat but not the
// same notice again. The notice must also come before the result line of its test. With a single
// test thread no notice is expected at all.
TEST(Run, LongRunningTestGetsExactlyOneNoticeInAMultiThreadedRun) {
    const std::string notice = "test epsilon_runs_long has been running for over 60 seconds\n";
    Outcome multi = run_suite({"--test-threads=2", "epsilon_runs_long", "alpha_passes"});
    EXPECT_EQ(multi.exit_code(), 0);
    const std::string text = multi.stdout_text();
    const auto first = text.find(notice);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(notice, first + 1), std::string::npos) << text;
    EXPECT_LT(first, text.find("test epsilon_runs_long ... ok")) << text;

    Outcome serial = run_suite({"--test-threads=1", "epsilon_runs_long"});
    EXPECT_EQ(serial.stdout_text().find("has been running for over"), std::string::npos);
}

// Read in binary so that line ends are compared as they were written. A file that cannot be opened
// gives an empty string, which the comparisons with expected text then report.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The log file holds one line per listed test or per result, in the order
// the report gives them, and the report is what it is without a log file.
TEST(Log, RunAndListingWriteOneLinePerTest) {
    const auto directory = platform::TempDir::create("nv-execution-log-");
    const std::string path = (directory.path() / "run.log").string();
    const std::vector<std::string> tests = {"--test-threads=1", "--exact", "alpha_passes", "beta_fails",
                                            "theta_ignored"};
    // The arguments without the log file are kept apart, so that the same selection can be run
    // again below and the two reports compared.
    std::vector<std::string> args = tests;
    args.insert(args.end(), {"--logfile", path});

    Outcome run = run_suite(args);
    EXPECT_EQ(run.exit_code(), 101);
    EXPECT_EQ(file_text(path), "ok alpha_passes\nfailed beta_fails\nignored: not today theta_ignored\n");
    const std::string warning = "warning: `--logfile` is deprecated";
    // The warning must open the output. This is an ASSERT because the next line cuts off its
    // length, which makes sense only when it is there.
    ASSERT_EQ(run.stdout_text().rfind(warning, 0), 0u) << run.stdout_text();
    // Only the names and their order are compared, since timings differ from run to run.
    EXPECT_EQ(reported(run.stdout_text().substr(warning.size())), reported(run_suite(tests).stdout_text()));

    args.push_back("--list");
    Outcome listing = run_suite(args);
    EXPECT_EQ(listing.exit_code(), 0);
    // The listing uses the path the run has just written to. Exactly three lines are expected, so
    // the old contents must be replaced and not added to.
    EXPECT_EQ(file_text(path), "test alpha_passes\ntest beta_fails\ntest theta_ignored\n");
}

// A device that is always full shows which comes first: a result's log line
// before the report's text for it, a listed test's line after the report's.
// A run names the log file; a listing keeps its one text for every output error.
TEST(Log, WriteErrorStopsTheRunBeforeTheResultAndTheListingAfterTheLine) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    // One thread, so that the head of the test's line is already written when the log write fails.
    Outcome run = run_suite({"--test-threads=1", "--exact", "alpha_passes", "--logfile", "/dev/full"});
    EXPECT_EQ(run.exit_code(), 101);
    // 28 is the Linux number for a full device, which is what each write to /dev/full fails with.
    EXPECT_EQ(run.stderr_text(),
              "error: io error when writing the log file `/dev/full` of the test run: "
              "No space left on device (os error 28, kind: storage full)\n");
    // The output stops after the head, without "ok": the result went to the log first, and that
    // write failed. The newline after the warning is the one that begins the run's own heading.
    EXPECT_EQ(run.stdout_text(), "warning: `--logfile` is deprecated\nrunning 1 test\ntest alpha_passes ... ");

    Outcome listing = run_suite({"--list", "--exact", "alpha_passes", "--logfile", "/dev/full"});
    EXPECT_EQ(listing.exit_code(), 101);
    EXPECT_EQ(listing.stderr_text().rfind("error: io error when listing tests: ", 0), 0u) << listing.stderr_text();
    // Here the name is already in the output when the log write fails. A listing has no heading,
    // so its first name follows the warning on the same line.
    EXPECT_EQ(listing.stdout_text(), "warning: `--logfile` is deprecated" "alpha_passes: test\n");
}

// A log file that cannot be made stops a run before it starts, naming the
// file; a listing says what it says of any output error.
TEST(Log, FileThatCannotBeCreatedIsNamedByARun) {
    const auto directory = platform::TempDir::create("nv-execution-log-");
    // The folders "no" and "such" are not created, so opening the file fails because its parent is
    // missing.
    const std::string path = (directory.path() / "no" / "such" / "run.log").string();
    Outcome run = run_suite({"--exact", "alpha_passes", "--logfile", path});
    EXPECT_EQ(run.exit_code(), 101);
    EXPECT_EQ(run.stderr_text().rfind("error: io error when creating the log file `" + path + "` of the test run: ", 0),
              0u)
        << run.stderr_text();
    EXPECT_NE(run.stderr_text().find("kind: not found)\n"), std::string::npos) << run.stderr_text();
    // The warning comes before the attempt to create the file, and nothing follows it, not even
    // the "running" line.
    EXPECT_EQ(run.stdout_text(), "warning: `--logfile` is deprecated");

    Outcome listing = run_suite({"--list", "--logfile", path});
    EXPECT_EQ(listing.exit_code(), 101);
    EXPECT_EQ(listing.stderr_text().rfind("error: io error when listing tests: ", 0), 0u) << listing.stderr_text();
}

// Workers left without memory where the runner takes over from the test
// (starved_suite.cpp): each such test is reported failed with the reason,
// what it printed before stays in its output, and the run goes on to its
// end instead of waiting for a result that never comes.
TEST(StarvedWorker, ReportsItsTestFailedAndTheRunEnds) {
    if (std::string_view(NV_STARVED_SUITE).empty())
        GTEST_SKIP() << "no starved suite in this build (ThreadSanitizer has its own operator new)";
    // The text of bad_alloc differs between standard libraries, so it is asked for here and not
    // written out.
    const std::string reason = "note: test could not be run or judged: " + std::string(std::bad_alloc().what());
    for (const char* threads : {"--test-threads=1", "--test-threads=4"}) {
        SCOPED_TRACE(threads);
        Outcome out = run_program(NV_STARVED_SUITE, {threads});
        EXPECT_EQ(out.exit_code(), 101) << out.stderr_text();
        const std::string text = out.stdout_text();
        for (const char* line : {"test check_starves ... FAILED\n", "test notice_starves ... FAILED\n",
                                 "test passes ... ok\n", "test passes_starved ... ok\n"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        // The order matters: the failure that the test had already reported comes first, then at
        // most one further note line, then the reason. The thread's number and the source position
        // change between builds and runs, so the pattern leaves them open.
        EXPECT_TRUE(std::regex_search(
            text, std::regex("---- check_starves stdout ----\n\nthread 'check_starves' \\(\\d+\\) "
                             "panicked at [^\n]*:\na check that starves its runner\n(note: [^\n]*\n)?" +
                             reason + "\n")))
            << text;
        // This test had printed nothing, so the reason follows its heading directly.
        EXPECT_NE(text.find("---- notice_starves stdout ----\n" + reason + "\n"), std::string::npos) << text;
        // The totals show that all four tests were accounted for, including the one that passes
        // after being starved.
        EXPECT_NE(text.find("test result: FAILED. 2 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out"),
                  std::string::npos)
            << text;
    }
}

struct StackVariableCase {
    const char* value;
    std::string refusal;  // the start of the failure notice's message; empty: the run goes on
};

// The stack size is judged when a run starts its tests: a value that is no
// size stops it before it starts, a size that no thread can get (it is more
// than the address space holds) when the first worker would start; neither
// runs the tests on the main thread instead. A size below the floor is raised.
TEST(MinStackVariable, JunkAndSizesNoThreadCanGetStopTheRun) {
    // The first three values are not sizes at all, the fourth is a size that cannot be had, and
    // the last two must let the run go on: "1" because it is raised to the floor, "+4194304"
    // because a leading plus is accepted.
    const StackVariableCase cases[] = {
        {"8M", "VESK_TEST_MIN_STACK is `8M`, should be a number of bytes."},
        {"1e15", "VESK_TEST_MIN_STACK is `1e15`, should be a number of bytes."},
        {"", "VESK_TEST_MIN_STACK is ``, should be a number of bytes."},
        {"1000000000000000",
         "VESK_TEST_MIN_STACK asks for a stack of 1000000000000000 bytes, which no thread can get: "},
        {"1", ""},
        {"+4194304", ""},
    };
    for (const StackVariableCase& c : cases) {
        SCOPED_TRACE(c.value);
        // Two tests and two threads make the run start workers, which is where the stack size is
        // used.
        Outcome out = run_suite({"--test-threads=2", "--exact", "alpha_passes", "zeta_is_slow"},
                                {{"VESK_TEST_MIN_STACK", c.value}});
        if (c.refusal.empty()) {
            EXPECT_EQ(out.exit_code(), 0) << out.stderr_text();
            EXPECT_NE(out.stdout_text().find("test result: ok. 2 passed"), std::string::npos) << out.stdout_text();
            continue;
        }
        EXPECT_EQ(out.exit_code(), 101) << out.stdout_text();
        // The notice begins with an empty line and names the main thread, since it is the runner
        // that gives up and not a test. ECMAScript's dot does not match a newline, but a negated
        // class would, so the position is matched with [^\n] to stay on its line.
        EXPECT_TRUE(
            std::regex_search(out.stderr_text(), std::regex("^\nthread 'main' \\(\\d+\\) panicked at [^\n]*:\n")))
            << out.stderr_text();
        // The message must start on the line right after the position. For the size that cannot be
        // had only its beginning is compared, because the system's own reason follows.
        EXPECT_NE(out.stderr_text().find(":\n" + c.refusal), std::string::npos) << out.stderr_text();
        EXPECT_EQ(out.stdout_text().find("test result"), std::string::npos) << "no test may run:\n"
                                                                            << out.stdout_text();
    }
}

// With one thread the tests run in registry order, so zeta_is_slow comes after the failure and
// must not be reported. With more threads it could already have been started by then.
TEST(Run, FailFastStopsAfterTheFirstFailure) {
    Outcome out = run_suite({"-Zunstable-options", "--fail-fast", "--test-threads=1", "--exact", "alpha_passes",
                             "beta_fails", "zeta_is_slow"},
                            {{"VESK_TEST_BOOTSTRAP", "1"}});
    EXPECT_EQ(out.exit_code(), 101);
    EXPECT_EQ(reported(out.stdout_text()), (Names{"alpha_passes", "beta_fails"})) << out.stdout_text();
}

// The same test and the same limits are used twice. --ensure-time turns exceeding the limit into a
// failure with its own section in the report, while --report-time only prints the time and leaves
// the result as "ok" with status 0.
TEST(Run, TimeLimitFailsATestOverTheCriticalThreshold) {
    const std::vector<std::pair<std::string, std::string>> env = {{"VESK_TEST_BOOTSTRAP", ""},
                                                                  {"VESK_TEST_TIME_INTEGRATION", "10,20"}};
    Outcome ensured = run_suite({"-Z", "unstable-options", "--ensure-time", "--exact", "zeta_is_slow"}, env);
    EXPECT_EQ(ensured.exit_code(), 101);
    // The time is matched as "0." and three digits, so the test must finish in under a second. It
    // is left open otherwise, because it varies with the machine.
    EXPECT_TRUE(std::regex_search(ensured.stdout_text(),
                                  std::regex("test zeta_is_slow \\.\\.\\. FAILED \\(time limit exceeded\\) <0\\.[0-9]{3}s>\n")))
        << ensured.stdout_text();
    EXPECT_NE(ensured.stdout_text().find("failures (time limit exceeded):"), std::string::npos);

    Outcome reported_only = run_suite({"-Z", "unstable-options", "--report-time", "--exact", "zeta_is_slow"}, env);
    EXPECT_EQ(reported_only.exit_code(), 0);
    EXPECT_TRUE(std::regex_search(reported_only.stdout_text(), std::regex("test zeta_is_slow \\.\\.\\. ok <0\\.[0-9]{3}s>\n")))
        << reported_only.stdout_text();
}

// Four tests fail on up to four threads, so several may reach the point of printing the hint at
// once. It must appear once in the whole process, while each failure still gets its own "thread
// ..." notice.
TEST(FailureNotice, ConcurrentFailuresInOneProcessCarryOneNoteLine) {
    Outcome out = run_suite({"--test-threads=4", "fail_"});
    EXPECT_EQ(out.exit_code(), 101);
    const std::string text = out.stdout_text();
    std::size_t notes = 0;
    // The search result is stored in the condition, and the step moves one past the hit. Without
    // that step the same note would be found again without end.
    for (std::size_t at = 0; (at = text.find("note: run with `VESK_TEST_BACKTRACE=1`", at)) != std::string::npos; ++at)
        ++notes;
    EXPECT_EQ(notes, 1u) << text;
    for (int i = 0; i < 4; ++i) EXPECT_NE(text.find("thread 'fail_" + std::to_string(i) + "' ("), std::string::npos);
}

struct ThreadVariableCase {
    const char* value;
    bool rejected;
};

// The variable is read only when a run has no thread count from its arguments. Each value, good or
// bad, is therefore tried three ways: a plain run, which must refuse the bad ones, then a run with
// --test-threads and a listing, which must both succeed.
TEST(ThreadCountVariable, IsJudgedOnlyWhenARunNeedsIt) {
    const ThreadVariableCase cases[] = {{"0", true}, {"abc", true}, {"-1", true}, {"", true}, {"4", false}, {"+2", false}};
    for (const ThreadVariableCase& c : cases) {
        Outcome out = run_suite({"--exact", "alpha_passes"}, {{"VESK_TEST_THREADS", c.value}});
        if (c.rejected) {
            EXPECT_EQ(out.exit_code(), 101) << c.value;
            // Standard output is empty down to the byte, so the value is refused before even the
            // "running" heading is written.
            EXPECT_EQ(out.stdout_bytes, "") << "nothing may run before the variable is judged: " << c.value;
            EXPECT_NE(out.stderr_text().find("VESK_TEST_THREADS is `" + std::string(c.value) +
                                             "`, should be a positive integer."),
                      std::string::npos)
                << out.stderr_text();
        } else {
            EXPECT_EQ(out.exit_code(), 0) << c.value << out.stderr_text();
        }
        // --test-threads wins; --list never reads it.
        EXPECT_EQ(
            run_suite({"--test-threads=2", "--exact", "alpha_passes"}, {{"VESK_TEST_THREADS", c.value}}).exit_code(),
            0);
        EXPECT_EQ(run_suite({"--list"}, {{"VESK_TEST_THREADS", c.value}}).exit_code(), 0);
    }
}

// The shuffle order, computed independently: Python's hash() of bytes is
// SipHash-1-3 with zero keys when PYTHONHASHSEED=0.
Names python_shuffle(const Names& names, std::uint64_t seed) {
    // First h is hashed from the number of names and the names themselves, so the order depends on
    // the selection and not only on the seed. Then position i is swapped with j = i + s % (n - i),
    // where s is hashed anew from itself and h at each step. With four names j is one of 0 to 3 at
    // first and can only be 3 at the last step. Python's hash() is signed, and masking with M
    // turns it into the unsigned 64-bit value the arithmetic needs.
    const char* script = R"(
import struct, sys
names = sys.argv[2:]
seed = int(sys.argv[1])
M = (1 << 64) - 1
h_input = struct.pack('<Q', len(names)) + b''.join(b'\0' * 8 + n.encode() + b'\xff' for n in names)
h = hash(h_input) & M
s = seed
order = list(names)
for i in range(len(order)):
    s = hash(struct.pack('<QQ', s, h)) & M
    j = i + s % (len(order) - i)
    order[i], order[j] = order[j], order[i]
print('\n'.join(order))
)";
    Command python(NV_PYTHON3);
    // With -c, sys.argv[0] is "-c" itself, so the seed is argv[1] and the names start at argv[2],
    // as the script expects.
    python.arg("-c").arg(script).arg(std::to_string(seed));
    for (const auto& name : names) python.arg(name);
    // Without this Python picks a random key for each process, and the order would change from one
    // call to the next.
    python.env_set("PYTHONHASHSEED", "0");
    Outcome out = run_to_completion(python);
    EXPECT_EQ(out.exit_code(), 0) << out.stderr_text();
    return lines_of(out.stdout_text());
}

TEST(Shuffle, OrderMatchesAnIndependentComputationAndDependsOnTheSelection) {
    if (std::string_view(NV_PYTHON3).empty()) GTEST_SKIP() << "python3 cannot be run here";
    // The names must be given in registry order, because that is the order the shuffle starts
    // from. Two selections with the same seeds show that the selection takes part in the result.
    const std::pair<std::vector<std::string>, Names> selections[] = {
        {{}, {"alpha_passes", "beta_fails", "delta_prints", "epsilon_runs_long", "eta_prints_then_fails", "fail_0",
              "fail_1", "fail_2", "fail_3", "gamma_prints", "iota_throws", "theta_ignored", "zeta_is_slow"}},
        {{"fail_"}, {"fail_0", "fail_1", "fail_2", "fail_3"}},
    };
    // The last seed is the largest 64-bit value. It must come through the argument, the report and
    // the script without losing a bit or turning negative.
    for (std::uint64_t seed : {0ull, 1ull, 42ull, 18446744073709551615ull}) {
        for (const auto& [filters, names] : selections) {
            // --bench reports every selected test ignored without running it;
            // one thread reports them in start order, which is the shuffled order.
            std::vector<std::string> args = {"-Zunstable-options", "--bench", "--test-threads=1", "--shuffle-seed",
                                             std::to_string(seed)};
            // The filters come last, after --shuffle-seed has its value, so none of them can be
            // taken for the seed.
            args.insert(args.end(), filters.begin(), filters.end());
            Outcome out = run_suite(args, {{"VESK_TEST_BOOTSTRAP", "1"}});
            EXPECT_EQ(out.exit_code(), 0) << out.stderr_text();
            // The report states the seed it used, which is what lets somebody repeat the same
            // order later.
            EXPECT_NE(out.stdout_text().find("(shuffle seed: " + std::to_string(seed) + ")"), std::string::npos);
            EXPECT_EQ(reported(out.stdout_text()), python_shuffle(names, seed)) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace nv::harness

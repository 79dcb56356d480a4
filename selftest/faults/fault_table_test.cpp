// The fault table: for each fault that fault_vesk can inject, the suite
// tests it must fail, where and with exactly which message. Each row runs
// the whole suite once against fault_vesk and proves that exactly those
// tests fail, each with its failure notice, and that the run exits 101;
// the rows without failures prove that the suite passes a vesk that only
// differs where the suite allows it. Every run also records the homes the
// suite handed out, which must all be gone afterwards, failed tests included.
#include "selftest/faults/invocation_record.hpp"
#include "selftest/faults/suite_run.hpp"

#include "fault_paths.hpp"
#include "platform/process.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"
#include "platform/tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace nv::faults {
namespace {

namespace fs = std::filesystem;

// A failure the suite must report: the test, the check's line and column in
// tests/native_vesk.cpp (where the check's call begins, on every compiler:
// harness/checks.hpp), and the whole message.
struct Failure {
    std::string test;
    std::string at;
    std::string message;
};

struct FaultRow {
    std::string fault;  // NV_FAULT; "" for none
    std::vector<Failure> failures;
    int stopped_polls = 0;  // polls that stall for good: the suite has to stop them
};

// What our vesk prints when a command cannot find the caller's perch (the
// suite removes VESK_SESSION_ID), before the command's own hint.
const std::string no_caller = "Could not determine your perch: no perch id was given and VESK_SESSION_ID is not set.\n";
const std::string no_caller_lower = "could not determine your perch: no perch id was given and VESK_SESSION_ID is not set.\n";
const std::string deliver_hint = "Pass your own id (vesk deliver TARGET YOUR_ID) or use vesk send TARGET YOUR_ID.\n";
const std::string reply_hint = "Pass your own id: vesk reply ANSWERED YOUR_ID.\n";
const std::string send_hint = "Pass your own id: vesk send TARGET YOUR_ID [--deferred].\n";
const std::string reboot_hint = "Name the perch: vesk reboot ID\n";
const std::string psyche_hint = "Name your perch: vesk live psyche-download YOUR_ID\n";
const std::string signoff_hint = "Name your perch: vesk live signoff [true|false] YOUR_ID\n";
const std::string commune_hint = "Name your perch: vesk live commune YOUR_ID\n";

// How the suite shows a poll's exit code: the platform's diagnostic form
// ("exit status: 3" on POSIX, "exit code: 3" on Windows).
std::string exit_status(int code) { return platform::ExitStatus{code, 0}.describe(); }

// The six resolution tests, each failing at its check of standard error:
// after "got: " comes `error` and, when `hints`, the hint of that command.
std::vector<Failure> resolution_failures(const std::string& error, bool hints) {
    auto got = [&](const std::string& hint) { return error + (hints ? hint : ""); };
    return {
        {"native_deliver_without_from_arg_resolution_error", "583:5",
         "deliver without from stderr should contain resolution error, got: " + got(deliver_hint)},
        {"native_live_psyche_download_without_self_id_resolution_error", "784:5",
         "psyche-download without self_id should show resolution error, got: " + got(psyche_hint)},
        {"native_live_signoff_with_true_as_first_arg", "814:5",
         "signoff true should attempt resolution and show error, got: " + got(signoff_hint)},
        {"native_reboot_without_id_resolution_error", "702:5",
         "reboot without id should show resolution error, got: " + got(reboot_hint)},
        {"native_reply_without_my_id_resolution_error", "653:5",
         "reply without my_id should show resolution error, got: " + got(reply_hint)},
        {"native_send_without_from_resolution_error", "678:5",
         "send without from should show resolution error, got: " + got(send_hint)},
    };
}

const std::vector<FaultRow> fault_table = {
    {"", {}},
    // Where the suite allows a difference, it must not fail.
    {"setup-ready-dir", {}},
    {"record", {}},
    {"list-blank-line", {{"native_list_empty", "63:5", "list empty stdout should be empty"}}},
    {"list-hint-on-stdout", {{"native_list_empty", "63:5", "list empty stdout should be empty"}}},
    {"setup-ready-on-stdout", {{"native_setup", "84:5", "setup stderr should contain 'READY:testid', got: "}}},
    {"setup-no-ready",
     {{"native_setup", "85:5", R"(assertion failed: home.path().join(".plim/veskery/testid/ready").exists())"}}},
    {"setup-exit-nonzero",
     {{"native_setup", "83:5", "assertion `left == right` failed: setup should exit 0\n  left: 1\n right: 0"}}},
    {"stop-all-lowercase",
     {{"native_stop_all", "121:5", "stop_all stderr should contain 'STOPPED:all', got: stopped:all\n"}}},
    {"deliver-missing-exit-2",
     {{"native_deliver_no_target", "199:5",
       "assertion `left == right` failed: deliver to nonexistent should exit 1\n  left: 2\n right: 1"}}},
    {"sent-on-stdout",
     {{"native_deliver", "170:5", "deliver stderr should contain 'SENT:recvr', got: "},
      {"native_deliver_with_both_args_backward_compat", "621:5", "deliver with both args should succeed, got: "},
      {"native_poll_and_deliver", "332:5", "deliver should confirm SENT:p2ptest, got: "}}},
    {"reply-no-marker", {{"native_reply", "228:5", "reply stderr should contain REPLIED or NO_MESSAGES, got: "}}},
    {"poll-eager-deferred",
     {{"deferred_send_does_not_wake_idle_poll", "413:5",
       "deferred send must not wake idle poll, but stdout contained DEFERRED_NOTICE: "
       "DEFERRED_NOTICE\n__REPLY_TO__:notifier\n"}}},
    {"poll-quits-on-deferred",
     {{"deferred_send_does_not_wake_idle_poll", "409:9",
       "poll child exited early after deferred send (status: " + exit_status(0) + "); stdout captured: "}}},
    {"poll-deaf-after-deferred",
     {{"deferred_send_does_not_wake_idle_poll", "424:9", "normal send did not wake poll within 2 s; captured stdout: "}},
     1},
    {"poll-wake-exit-nonzero",
     {{"deferred_send_does_not_wake_idle_poll", "426:28", "poll should exit successfully; got: " + exit_status(3)}}},
    {"poll-drops-deferred",
     {{"deferred_send_does_not_wake_idle_poll", "432:5",
       "on wake, poll should drain all messages incl. deferred; got: REAL_MESSAGE\n__REPLY_TO__:notifier\n"}}},
    {"poll-stderr-only",
     {{"deferred_send_does_not_wake_idle_poll", "431:5", "poll must deliver REAL_MESSAGE on normal send; got: "},
      {"native_poll_and_deliver", "334:5", "poll should have received the message, got stdout: "},
      {"native_spool_fallback", "533:5", "poll should have received the spooled message, got stdout: "}}},
    {"resume-names-worker",
     {{"native_session_resume_skip_worker", "280:5",
       "session-resume should NOT include worker perch 'testbird-w1', got: testbird\ntestbird-w1\n"}}},
    {"resume-names-none",
     {{"native_session_resume_skip_worker", "279:5", "session-resume should include normal perch 'testbird', got: "}}},
    {"resolution-lowercase", resolution_failures(no_caller_lower, true)},
    {"resolution-on-stdout", resolution_failures("", false)},
    {"deliver-no-send-hint",
     {{"native_deliver_without_from_arg_resolution_error", "585:5", "error should contain command hint, got: " + no_caller}}},
    {"commune-lowercase-usage",
     {{"native_live_commune_without_self_id_resolution_error", "731:5",
       "commune without self_id must not produce the argument parser's usage error, got: " + no_caller + commune_hint +
           "usage: vesk live commune [WORD]\n"}}},
    {"psyche-usage",
     {{"native_live_psyche_download_without_self_id_resolution_error", "786:5",
       "psyche-download must not show the argument parser's usage error, got: " + no_caller + psyche_hint +
           "Usage: vesk live psyche-download [ID]\n"}}},
};

// gtest names a row by its fault.
void PrintTo(const FaultRow& row, std::ostream* out) { *out << (row.fault.empty() ? "no fault" : row.fault); }

class FaultTable : public ::testing::TestWithParam<FaultRow> {};

// The closing summary line up to its timing.
std::string summary(std::size_t failed) {
    return "\ntest result: " + std::string(failed == 0 ? "ok" : "FAILED") + ". " + std::to_string(22 - failed) +
           " passed; " + std::to_string(failed) + " failed; 0 ignored; 0 measured; 0 filtered out; finished in ";
}

TEST_P(FaultTable, FailsExactlyItsTestsWithTheirMessages) {
    const FaultRow& row = GetParam();
    const auto scratch = platform::TempDir::create("nv-fault-table-");
    const fs::path record_file = scratch.path() / "record", pid_dir = scratch.path() / "pids";
    fs::create_directory(pid_dir);

    // Under wine every process start goes through the one wineserver, which
    // the table's shards share with the rest of the leg. A suite on every
    // core there can take longer to start a poll than the poll tests' fixed
    // pause before they deliver; a row is about which tests fail, not about
    // how many run at once.
    std::vector<std::string> threads;
    if (platform::windows_is_emulated()) threads.emplace_back("--test-threads=4");
    const harness::Outcome run = run_suite(fault_suite, std::move(threads),
                                           suite_environment({row.fault, record_file.string(), pid_dir.string()}));
    SCOPED_TRACE("report:\n" + run.stdout_bytes.str() + "errors:\n" + run.stderr_bytes.str());

    std::vector<std::string> expected;
    for (const auto& failure : row.failures) expected.push_back(failure.test);
    std::ranges::sort(expected);
    EXPECT_EQ(failed_tests(run.stdout_bytes.str()), expected);
    EXPECT_EQ(run.exit_code(), expected.empty() ? 0 : 101);
    EXPECT_NE(run.stdout_bytes.str().find(summary(expected.size())), std::string::npos);
    for (const auto& failure : row.failures) {
        EXPECT_TRUE(is_failure_notice(captured_output(run.stdout_bytes.str(), failure.test), failure.test, failure.at,
                                      failure.message))
            << failure.test << " at " << failure.at << " should fail with:\n"
            << failure.message;
    }

    // Every test's home is gone, whether the test passed or failed.
    std::ifstream file(record_file, std::ios::binary);
    std::set<std::string> homes;
    for (const auto& record : decode_records(std::string(std::istreambuf_iterator<char>(file), {}))) {
        homes.insert(record.env.at("HOME").value_or(""));
    }
    EXPECT_EQ(homes.size(), 22u);
    for (const auto& home : homes) EXPECT_FALSE(fs::exists(home)) << home << " was left behind";

    // A poll that never wakes is stopped by the suite before the run ends.
    int polls = 0;
    for (const auto& pid : fs::directory_iterator(pid_dir)) {
        ++polls;
        EXPECT_FALSE(platform::process_is_alive(std::stoll(pid.path().filename().string())))
            << "poll " << pid.path().filename() << " outlived the suite";
    }
    EXPECT_EQ(polls, row.stopped_polls);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(fault_table), [](const auto& info) {
    std::string name = info.param.fault.empty() ? "no_fault" : info.param.fault;
    std::ranges::replace(name, '-', '_');
    return name;
});

}  // namespace
}  // namespace nv::faults

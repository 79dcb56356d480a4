// End-to-end tests of the vesk CLI. Each test runs vesk only as a child
// process, in a throwaway home of its own, and judges it by exit code, output
// and the files it leaves. Test names stand at fixed lines, in column 4: the
// registry's source spans (shown by `--list --format json`) point at them.
#include "harness/checks.hpp"
#include "harness/poll_child.hpp"
#include "platform/tempdir.hpp"
#include "runner/test_main.hpp"
#include "vesk_bin.hpp"
#include <algorithm>
#include <thread>
// TC(name) declares a test: a function without arguments, its line kept for the registry.
#define TC(name) constexpr unsigned name##_line = __LINE__; void name()
namespace { using namespace nv::harness; using std::chrono::milliseconds; namespace fs = std::filesystem;
// isolated_home: a fresh temporary directory that stands in for the user's
// home, seeded with the agent host's settings so that vesk finds itself set up.
class IsolatedHome {
public:
    explicit IsolatedHome(nv::platform::TempDir dir) : dir_(std::move(dir)) {}
    HomePath path() const { return HomePath(dir_.path()); }
private:
    HomeDirectory dir_;  // removed with its contents when the test ends (kept if it fails and one asks)
};

IsolatedHome isolated_home() {
    IsolatedHome home(must([] { return nv::platform::TempDir::create("native_vesk-"); }));
    // A failing step unwinds through `home`, which removes the half-made directory.
    const HomePath claude = home.path().join(".claude");
    must([&] { fs::create_directories(claude); });
    std::string p = VESK_BIN;  // inserted verbatim, backslashes as forward slashes
    std::replace(p.begin(), p.end(), '\\', '/');
    must([&] { write_file(claude.join("settings.json"), R"({"env":{"VESK":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})"); });
    must([&] { write_file(claude.join("LIVE_AGENT_IDS.json"), R"({"ids":[],"last_used":""})"); });
    return home;
}


// vesk_cmd: a command for the CLI under test, pointed at one isolated home.
Command vesk_cmd(const HomePath& home) {
    Command cmd(VESK_BIN);
    cmd.env_set("HOME", home.str());
    cmd.env_set("USERPROFILE", home.str());
    cmd.env_set("PLIM_HOME", home.join(".plim").str());
    return cmd;
}

// The substring test: an exact, case-sensitive run of characters.
bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

// Runs a command to completion inside a must-succeed step.
Outcome run(std::string_view context, const Command& cmd, std::source_location at = std::source_location::current()) {
    return must(context, [&] { return run_to_completion(cmd); }, at);
}
Outcome run(const Command& cmd, std::source_location at = std::source_location::current()) {
    return must([&] { return run_to_completion(cmd); }, at);
}
// A closing clean-up command: its result, a failure to start included, is ignored.
void run_ignored(const Command& cmd) { try { run_to_completion(cmd); } catch (...) {} }
TC(native_list_empty) {
    auto home = isolated_home();
    auto out = run("failed to run vesk list", vesk_cmd(home.path()).arg("list"));
    check_eq(out.exit_code, 0, "list empty should exit 0");
    check(out.stdout_bytes.empty(), "list empty stdout should be empty");
    const std::string err = out.stderr_text();
    check(contains(err, "No online listeners. Pass --all to include offline."),
          "list_empty stderr should contain the LIST-05 hint, got: " + err);
}












TC(native_setup) {
    auto home = isolated_home();
    auto out = run("failed to run vesk setup testid", vesk_cmd(home.path()).arg("setup").arg("testid"));
    check_eq(out.exit_code, 0, "setup should exit 0");
    const std::string err = out.stderr_text();
    check(contains(err, "READY:testid"), "setup stderr should contain 'READY:testid', got: " + err);
    check_bare(home.path().join(".plim/veskery/testid/ready").exists());
    // No stop: the home's removal takes the perch with it.
}











TC(native_stop_nonexistent) {
    auto home = isolated_home();
    auto out = run("failed to run vesk stop nosuchid", vesk_cmd(home.path()).arg("stop").arg("nosuchid"));
    // Any exit code passes: only the marker counts.
    const std::string err = out.stderr_text();
    check(contains(err, "STOPPED:nosuchid"), "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: " + err);
}










TC(native_stop_all) {
    auto home = isolated_home();
    auto out = run("failed to run vesk stop --all", vesk_cmd(home.path()).arg("stop").arg("--all"));
    check_eq(out.exit_code, 0, "stop --all should exit 0");
    const std::string err = out.stderr_text();
    check(contains(err, "STOPPED:all"), "stop_all stderr should contain 'STOPPED:all', got: " + err);
}











TC(native_cleanup_session_empty) {
    auto home = isolated_home();
    auto out = run("failed to run vesk cleanup-session", vesk_cmd(home.path()).arg("cleanup-session"));
    check_eq(out.exit_code, 0, "cleanup-session empty should exit 0");
}










TC(native_session_resume_empty) {
    auto home = isolated_home();
    auto out = run("failed to run vesk session-resume", vesk_cmd(home.path()).arg("session-resume"));
    check_eq(out.exit_code, 0, "session-resume empty should exit 0");
}










TC(native_deliver) {
    auto home = isolated_home();
    run("setup recvr failed", vesk_cmd(home.path()).arg("setup").arg("recvr"));
    auto out = run("deliver failed", vesk_cmd(home.path()).arg("deliver").arg("recvr").arg("senderid")
                                         .stdin_bytes("hello world\n"));
    check_eq(out.exit_code, 0, "deliver should exit 0");
    const std::string err = out.stderr_text();
    check(contains(err, "SENT:recvr"), "deliver stderr should contain 'SENT:recvr', got: " + err);
    run_ignored(vesk_cmd(home.path()).arg("stop").arg("recvr"));
}





















TC(native_deliver_no_target) {
    auto home = isolated_home();
    auto out = run("deliver_no_target failed", vesk_cmd(home.path()).arg("deliver").arg("nosuchid").arg("fromid")
                                                   .stdin_bytes("msg\n"));
    check_eq(out.exit_code, 1, "deliver to nonexistent should exit 1");
    const std::string err = out.stderr_text();
    check(contains(err, "NO_PERCH:nosuchid"), "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: " + err);
}
















TC(native_reply) {
    auto home = isolated_home();
    run(vesk_cmd(home.path()).arg("setup").arg("replier"));
    run(vesk_cmd(home.path()).arg("setup").arg("target"));
    // The message to answer: to `replier`, from `target`. Not confirmed here.
    run(vesk_cmd(home.path()).arg("deliver").arg("replier").arg("target").stdin_bytes("original message\n"));
    auto out = run("reply failed", vesk_cmd(home.path()).arg("reply").arg("target").arg("replier")
                                       .stdin_bytes("reply body\n"));
    const std::string err = out.stderr_text();
    check(contains(err, "REPLIED:") || contains(err, "NO_MESSAGES:"),
          "reply stderr should contain REPLIED or NO_MESSAGES, got: " + err);
    run_ignored(vesk_cmd(home.path()).arg("stop").arg("replier"));
    run_ignored(vesk_cmd(home.path()).arg("stop").arg("target"));
}




































TC(native_session_resume_skip_worker) {
    auto home = isolated_home();
    // One normal perch and one worker perch of the same session, seeded by hand.
    const HomePath veskery = home.path().join(".plim/veskery");
    must([&] { fs::create_directories(veskery); });
    must([&] { fs::create_directories(veskery.join("testbird/inbox")); });
    must([&] { write_file(veskery.join("testbird/ready"), ""); });
    must([&] { write_file(veskery.join("testbird/info.json"),
                          R"({"vesk_id":"testbird","pid":999999,"mode":"listen","started":"2026-01-01T00:00:00Z",)"
                          R"("session_id":"test-session","state":"listener"})"); });
    must([&] { fs::create_directories(veskery.join("testbird-w1/inbox")); });
    must([&] { write_file(veskery.join("testbird-w1/ready"), ""); });
    must([&] { write_file(veskery.join("testbird-w1/info.json"),
                          R"({"vesk_id":"testbird-w1","pid":999999,"mode":"listen","started":"2026-01-01T00:00:00Z",)"
                          R"("session_id":"test-session","state":"working"})"); });
    auto out = run("failed to run vesk session-resume", vesk_cmd(home.path()).arg("session-resume").stdin_bytes(""));
    const std::string text = out.stdout_text();
    check(contains(text, "testbird"), "session-resume should include normal perch 'testbird', got: " + text);
    check(!contains(text, "testbird-w1"), "session-resume should NOT include worker perch 'testbird-w1', got: " + text);
}

// Starts a `poll` of the CLI under test in the background, pointed at the
// home as vesk_cmd would point it; standard input is the suite's own.
PollChild launch_poll(const HomePath& home, std::vector<std::string> args, std::string_view start_message,
                      std::source_location at = std::source_location::current()) {
    return must(start_message, [&] { return PollChild::spawn(VESK_BIN, home, std::move(args)); }, at);
}



























TC(native_poll_and_deliver) {
    auto home = isolated_home();
    // No setup: the poll child sets up its own perch.
    auto poll = launch_poll(home.path(), {"poll", "p2ptest", "--setup", "--once"}, "failed to spawn poll");
    std::this_thread::sleep_for(milliseconds(500));
    auto out = run("deliver failed", vesk_cmd(home.path()).arg("deliver").arg("p2ptest").arg("sender")
                                         .stdin_bytes("hello via tcp\n"));
    const std::string err = out.stderr_text();
    // On failure the poll child is let go: it goes on by itself.
    check(contains(err, "SENT:p2ptest"), "deliver should confirm SENT:p2ptest, got: " + err);
    auto polled = must("failed to wait for poll", [&] { return wait_with_output(poll); });
    const std::string text = polled.stdout_text();
    check(contains(text, "hello via tcp"), "poll should have received the message, got stdout: " + text);
}












































TC(deferred_send_does_not_wake_idle_poll) {
    auto home = isolated_home();
    auto poll = launch_poll(home.path(), {"poll", "parent", "--setup", "--once"}, "failed to spawn poll parent");
    check(poll.stdout_pipe().is_open(), "poll stdout missing");

    // The reader copies the poll's stdout line by line into `captured`; the
    // test only ever looks at snapshots of it.
    auto captured = std::make_shared<SharedText>();
    LineReader reader = must([&] { return LineReader::start(std::move(poll.stdout_pipe()), captured); });

    std::this_thread::sleep_for(milliseconds(500));
    auto deferred = run("vesk send --deferred failed",
                        vesk_cmd(home.path()).arg("send").arg("parent").arg("notifier").arg("--deferred")
                            .stdin_bytes("DEFERRED_NOTICE\n"));
    check_eq(deferred.exit_code, 0, "vesk send --deferred should exit 0; stderr: " + deferred.stderr_text());

    // The deferred message must leave the idle poll alone.
    std::this_thread::sleep_for(milliseconds(1500));
    auto look = [&] {
        try {
            return poll.try_wait();
        } catch (const std::system_error& error) {
            fail("try_wait failed: " + error.code().message());
        }
    };
    if (auto status = look()) {
        fail("poll child exited early after deferred send (status: " + status->describe() +
             "); stdout captured: " + captured->snapshot());
    }
    const std::string idle = captured->snapshot();
    check(!contains(idle, "DEFERRED_NOTICE"),
          "deferred send must not wake idle poll, but stdout contained DEFERRED_NOTICE: " + idle);

    // A normal message must wake it: the poll ends by itself within 2 s.
    auto normal = run("vesk send failed",
                      vesk_cmd(home.path()).arg("send").arg("parent").arg("notifier").stdin_bytes("REAL_MESSAGE\n"));
    check_eq(normal.exit_code, 0, "vesk send (normal) should exit 0; stderr: " + normal.stderr_text());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool woken = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto status = look()) {
            if (!status->success()) fail("poll should exit successfully; got: " + status->describe());
            woken = true;
            break;
        }
        std::this_thread::sleep_for(milliseconds(100));
    }
    if (!woken) {
        // Overdue: no poll of this test may outlive it.
        poll.kill();
        try {
            poll.wait();
        } catch (...) {
        }
        fail("normal send did not wake poll within 2 s; captured stdout: " + captured->snapshot());
    }

    // Woken: everything the poll printed is in once its stdout has ended.
    reader.join();
    const std::string drained = captured->snapshot();
    check(contains(drained, "REAL_MESSAGE"), "poll must deliver REAL_MESSAGE on normal send; got: " + drained);
    check(contains(drained, "DEFERRED_NOTICE"), "on wake, poll should drain all messages incl. deferred; got: " + drained);
}













































































TC(native_spool_fallback) {
    auto home = isolated_home();
    run("setup spooltest failed", vesk_cmd(home.path()).arg("setup").arg("spooltest"));
    // Nothing listens yet: vesk has to keep the message until a poll collects it.
    auto out = run("deliver to spooltest failed", vesk_cmd(home.path()).arg("deliver").arg("spooltest").arg("sender2")
                                                      .stdin_bytes("spooled message\n"));
    check_eq_plain(out.exit_code, 0);
    auto poll = launch_poll(home.path(), {"poll", "spooltest", "--once"}, "failed to spawn poll for spool test");
    auto polled = must("failed to wait for poll spool", [&] { return wait_with_output(poll); });
    const std::string text = polled.stdout_text();
    check(contains(text, "spooled message") || contains(text, "__REPLY_TO__:sender2"),
          "poll should have received the spooled message, got stdout: " + text);
}








































TC(native_deliver_without_from_arg_resolution_error) {
    auto home = isolated_home();
    run("setup failed", vesk_cmd(home.path()).arg("setup").arg("targetid"));
    // Nothing names the caller's perch: no sender argument, no session id.
    auto out = run("deliver without from failed", vesk_cmd(home.path()).arg("deliver").arg("targetid")
                                                      .env_remove("VESK_SESSION_ID").stdin_bytes("test message\n"));
    check_eq(out.exit_code, 1, "deliver without from should exit 1 when resolution fails");
    const std::string err = out.stderr_text();
    check(contains(err, "Could not determine your perch"),
          "deliver without from stderr should contain resolution error, got: " + err);
    check(contains(err, "vesk send"), "error should contain command hint, got: " + err);
    run_ignored(vesk_cmd(home.path()).arg("stop").arg("targetid"));
}


























TC(native_deliver_with_both_args_backward_compat) {
    auto home = isolated_home();
    run("setup failed", vesk_cmd(home.path()).arg("setup").arg("recvbc"));
    auto out = run("deliver with both args failed", vesk_cmd(home.path()).arg("deliver").arg("recvbc").arg("frombc")
                                                        .stdin_bytes("compat test\n"));
    check_eq(out.exit_code, 0, "deliver with both args should exit 0");
    const std::string err = out.stderr_text();
    check(contains(err, "SENT:recvbc"), "deliver with both args should succeed, got: " + err);
    run_ignored(vesk_cmd(home.path()).arg("stop").arg("recvbc"));
}























TC(native_reply_without_my_id_resolution_error) {
    auto home = isolated_home();
    auto out = run("reply without my_id failed", vesk_cmd(home.path()).arg("reply").arg("sometarget")
                                                     .env_remove("VESK_SESSION_ID").stdin_bytes("reply body\n"));
    check_eq(out.exit_code, 1, "reply without my_id should exit 1 when resolution fails");
    const std::string err = out.stderr_text();
    check(contains(err, "Could not determine your perch"), "reply without my_id should show resolution error, got: " + err);
}

















TC(native_send_without_from_resolution_error) {
    auto home = isolated_home();
    auto out = run("send without from failed", vesk_cmd(home.path()).arg("send").arg("sometarget")
                                                   .env_remove("VESK_SESSION_ID").stdin_bytes("send body\n"));
    check_eq(out.exit_code, 1, "send without from should exit 1 when resolution fails");
    const std::string err = out.stderr_text();
    check(contains(err, "Could not determine your perch"), "send without from should show resolution error, got: " + err);
}

















TC(native_reboot_without_id_resolution_error) {
    auto home = isolated_home();
    auto out = run("reboot without id failed", vesk_cmd(home.path()).arg("reboot").env_remove("VESK_SESSION_ID"));
    check_eq(out.exit_code, 1, "reboot without id should exit 1 when resolution fails");
    const std::string err = out.stderr_text();
    check(contains(err, "Could not determine your perch"), "reboot without id should show resolution error, got: " + err);
}




















TC(native_live_commune_without_self_id_resolution_error) {
    auto home = isolated_home();
    auto out = run("commune without self_id failed", vesk_cmd(home.path()).arg("live").arg("commune").arg("hello")
                                                         .env_remove("VESK_SESSION_ID").stdin_bytes("world"));
    // Whatever the word after `commune`, the parser must accept it.
    const std::string err = out.stderr_text();
    check(!contains(err, "Usage:") && !contains(err, "usage:"),
          "commune without self_id must not produce the argument parser's usage error, got: " + err);
}














TC(native_live_commune_with_explicit_id) {
    auto home = isolated_home();
    run("setup failed", vesk_cmd(home.path()).arg("setup").arg("communer"));
    auto out = run("commune with explicit id failed", vesk_cmd(home.path()).arg("live").arg("commune").arg("communer")
                                                          .env_remove("VESK_SESSION_ID").stdin_bytes("my commune message"));
    const std::string err = out.stderr_text();
    check(!contains(err, "Usage:"), "commune with explicit id should not produce usage error, got: " + err);
    run_ignored(vesk_cmd(home.path()).arg("stop").arg("communer"));
}






















TC(native_live_psyche_download_without_self_id_resolution_error) {
    auto home = isolated_home();
    auto out = run("psyche-download without self_id failed",
                   vesk_cmd(home.path()).arg("live").arg("psyche-download").env_remove("VESK_SESSION_ID"));
    check_eq(out.exit_code, 1, "psyche-download without self_id should exit 1 when resolution fails");
    const std::string err = out.stderr_text();
    check(contains(err, "Could not determine your perch"),
          "psyche-download without self_id should show resolution error, got: " + err);
    check(!contains(err, "Usage:"), "psyche-download must not show the argument parser's usage error, got: " + err);
}




















TC(native_live_signoff_with_true_as_first_arg) {
    auto home = isolated_home();
    auto out = run("signoff true failed",
                   vesk_cmd(home.path()).arg("live").arg("signoff").arg("true").env_remove("VESK_SESSION_ID"));
    check_eq(out.exit_code, 1, "signoff true should exit 1 when resolution fails");
    const std::string err = out.stderr_text();
    check(contains(err, "Could not determine your perch"), "signoff true should attempt resolution and show error, got: " + err);
    check(!contains(err, "Usage:"), "signoff with true must not show the argument parser's usage error, got: " + err);
}

// The registry: every test, sorted by name in byte order.
#define ENTRY(test)                                                                                            \
    nv::runner::TestEntry{.name = #test, .ignored = false, .ignore_reason = std::nullopt, .source_file = __FILE__, \
                          .start_line = test##_line, .start_col = 4, .end_line = test##_line,                      \
                          .end_col = 4 + sizeof(#test) - 1, .expected_failure = {}, .compile_fail = false,         \
                          .no_run = false, .kind = nv::runner::TestKind::integration, .run = test}
constexpr nv::runner::TestEntry registry[] = {
    ENTRY(deferred_send_does_not_wake_idle_poll),
    ENTRY(native_cleanup_session_empty),
    ENTRY(native_deliver),
    ENTRY(native_deliver_no_target),
    ENTRY(native_deliver_with_both_args_backward_compat),
    ENTRY(native_deliver_without_from_arg_resolution_error),
    ENTRY(native_list_empty),
    ENTRY(native_live_commune_with_explicit_id),
    ENTRY(native_live_commune_without_self_id_resolution_error),
    ENTRY(native_live_psyche_download_without_self_id_resolution_error),
    ENTRY(native_live_signoff_with_true_as_first_arg),
    ENTRY(native_poll_and_deliver),
    ENTRY(native_reboot_without_id_resolution_error),
    ENTRY(native_reply),
    ENTRY(native_reply_without_my_id_resolution_error),
    ENTRY(native_send_without_from_resolution_error),
    ENTRY(native_session_resume_empty),
    ENTRY(native_session_resume_skip_worker),
    ENTRY(native_setup),
    ENTRY(native_spool_fallback),
    ENTRY(native_stop_all),
    ENTRY(native_stop_nonexistent),
};
static_assert(std::ranges::is_sorted(registry, {}, &nv::runner::TestEntry::name), "registry must be in byte order");

}  // namespace

int main(int argc, char** argv) { return nv::runner::test_main(registry, argc, argv); }

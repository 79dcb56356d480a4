// End-to-end tests of the vesk CLI. Each test runs vesk only as a child
// process, in a throwaway home of its own, and judges it by exit code, output
// and the files it leaves. The blank lines are there because each test's name
// is pinned to a line (column 4) that the listing's source spans show: a body
// may change without moving a name. The registry gives the lines; the build checks them.
#include "harness/checks.hpp"
#include "harness/poll_child.hpp"
#include "platform/tempdir.hpp"
#include "runner/entry_point.hpp"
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

// vesk_cmd: a command for the CLI under test, pointed at one isolated home,
// with its arguments in order and, when given, its stdin text.
Command vesk_cmd(const HomePath& home, std::initializer_list<std::string_view> args,
                 std::optional<std::string> stdin_text = std::nullopt) {
    Command cmd(VESK_BIN);
    // Pointed at this home by every variable vesk may find its home by, the
    // same settings a poll child gets, so that vesk finds its data here.
    cmd.point_at_home(home);
    for (std::string_view arg : args) cmd.arg(std::string(arg));
    if (stdin_text) cmd.stdin_bytes(std::move(*stdin_text));
    return cmd;
}
// seed_perch: a perch of session "test-session" written by hand: empty inbox, empty ready, info.json.
void seed_perch(const HomePath& veskery, const std::string& id, const std::string& state,
                std::source_location at = std::source_location::current()) {
    must([&] { fs::create_directories(veskery.join(id + "/inbox")); }, at);
    must([&] { write_file(veskery.join(id + "/ready"), ""); }, at);
    const std::string record = R"({"vesk_id":")" + id + R"(","pid":999999,"mode":"listen","started":)"
                               R"("2026-01-01T00:00:00Z","session_id":"test-session","state":")" + state + R"("})";
    must([&] { write_file(veskery.join(id + "/info.json"), record); }, at);
}
TC(native_list_empty) {
    auto home = isolated_home();
    auto out = run("failed to run vesk list", vesk_cmd(home.path(), {"list"}));
    check_eq(out.exit_code(), 0, "list empty should exit 0");
    check(out.stdout_bytes.empty(), "list empty stdout should be empty");
    // "LIST-05" in the message is the name this hint goes by: the one `list` gives when no listener is online.
    check_stderr_contains(out, "No online listeners. Pass --all to include offline.",
                          "list_empty stderr should contain the LIST-05 hint, got: ");
}












TC(native_setup) {
    auto home = isolated_home();
    auto out = run("failed to run vesk setup testid", vesk_cmd(home.path(), {"setup", "testid"}));
    check_eq(out.exit_code(), 0, "setup should exit 0");
    check_stderr_contains(out, "READY:testid", "setup stderr should contain 'READY:testid', got: ");
    check_bare(home.path().join(".plim/veskery/testid/ready").exists());
    // No stop: the home's removal takes the perch with it.
}












TC(native_stop_nonexistent) {
    auto home = isolated_home();
    auto out = run("failed to run vesk stop nosuchid", vesk_cmd(home.path(), {"stop", "nosuchid"}));
    // Any exit code passes: only the marker counts.
    check_stderr_contains(out, "STOPPED:nosuchid",
                          "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: ");
}










TC(native_stop_all) {
    auto home = isolated_home();
    auto out = run("failed to run vesk stop --all", vesk_cmd(home.path(), {"stop", "--all"}));
    check_eq(out.exit_code(), 0, "stop --all should exit 0");
    check_stderr_contains(out, "STOPPED:all", "stop_all stderr should contain 'STOPPED:all', got: ");
}












TC(native_cleanup_session_empty) {
    auto home = isolated_home();
    auto out = run("failed to run vesk cleanup-session", vesk_cmd(home.path(), {"cleanup-session"}));
    check_eq(out.exit_code(), 0, "cleanup-session empty should exit 0");
}










TC(native_session_resume_empty) {
    auto home = isolated_home();
    auto out = run("failed to run vesk session-resume", vesk_cmd(home.path(), {"session-resume"}));
    check_eq(out.exit_code(), 0, "session-resume empty should exit 0");
}










TC(native_deliver) {
    auto home = isolated_home();
    run("setup recvr failed", vesk_cmd(home.path(), {"setup", "recvr"}));
    auto out = run("deliver failed", vesk_cmd(home.path(), {"deliver", "recvr", "senderid"}, "hello world\n"));
    check_eq(out.exit_code(), 0, "deliver should exit 0");
    check_stderr_contains(out, "SENT:recvr", "deliver stderr should contain 'SENT:recvr', got: ");
    run_ignored(vesk_cmd(home.path(), {"stop", "recvr"}));
}























TC(native_deliver_no_target) {
    auto home = isolated_home();
    auto out = run("deliver_no_target failed", vesk_cmd(home.path(), {"deliver", "nosuchid", "fromid"}, "msg\n"));
    check_eq(out.exit_code(), 1, "deliver to nonexistent should exit 1");
    check_stderr_contains(out, "NO_PERCH:nosuchid",
                          "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: ");
}

















TC(native_reply) {
    auto home = isolated_home();
    run(vesk_cmd(home.path(), {"setup", "replier"}));
    run(vesk_cmd(home.path(), {"setup", "target"}));
    // The message to answer: to `replier`, from `target`. Not confirmed here.
    run(vesk_cmd(home.path(), {"deliver", "replier", "target"}, "original message\n"));
    auto out = run("reply failed", vesk_cmd(home.path(), {"reply", "target", "replier"}, "reply body\n"));
    const std::string err = out.stderr_text();
    check(contains(err, "REPLIED:") || contains(err, "NO_MESSAGES:"),
          "reply stderr should contain REPLIED or NO_MESSAGES, got: " + err);
    run_ignored(vesk_cmd(home.path(), {"stop", "replier"}));
    run_ignored(vesk_cmd(home.path(), {"stop", "target"}));
}





































TC(native_session_resume_skip_worker) {
    auto home = isolated_home();
    // One normal perch and one worker perch of the same session, seeded by hand.
    const HomePath veskery = home.path().join(".plim/veskery");
    must([&] { fs::create_directories(veskery); });
    seed_perch(veskery, "testbird", "listener");
    seed_perch(veskery, "testbird-w1", "working");
    auto out = run("failed to run vesk session-resume", vesk_cmd(home.path(), {"session-resume"}, ""));
    const std::string text = out.stdout_text();
    check(contains(text, "testbird"), "session-resume should include normal perch 'testbird', got: " + text);
    check(!contains(text, "testbird-w1"), "session-resume should NOT include worker perch 'testbird-w1', got: " + text);
}










































TC(native_poll_and_deliver) {
    auto home = isolated_home();
    // No setup: the poll child sets up its own perch.
    auto poll = PollChild::launch(VESK_BIN, home.path(), {"poll", "p2ptest", "--setup", "--once"},
                                  "failed to spawn poll");
    std::this_thread::sleep_for(milliseconds(500));
    auto out = run("deliver failed", vesk_cmd(home.path(), {"deliver", "p2ptest", "sender"}, "hello via tcp\n"));
    // On failure the poll child is let go: it goes on by itself.
    check_stderr_contains(out, "SENT:p2ptest", "deliver should confirm SENT:p2ptest, got: ");
    const std::string text = poll.wait_with_output("failed to wait for poll").stdout_text();
    check(contains(text, "hello via tcp"), "poll should have received the message, got stdout: " + text);
}














































TC(deferred_send_does_not_wake_idle_poll) {
    auto home = isolated_home();
    auto poll = PollChild::launch(VESK_BIN, home.path(), {"poll", "parent", "--setup", "--once"},
                                  "failed to spawn poll parent");
    check(poll.stdout_pipe().is_open(), "poll stdout missing");

    // The reader copies the poll's stdout line by line into `captured`; the
    // test only ever looks at snapshots of it.
    auto captured = std::make_shared<SharedText>();
    LineReader reader = must([&] { return LineReader::start(std::move(poll.stdout_pipe()), captured); });
    // Asking the poll whether it has ended must itself succeed.
    auto asking = [](auto question) -> std::optional<nv::platform::ExitStatus> {
        try {
            return question();
        } catch (const std::system_error& error) {
            fail("try_wait failed: " + error.code().message());
        }
    };

    std::this_thread::sleep_for(milliseconds(500));
    auto deferred = run("vesk send --deferred failed",
                        vesk_cmd(home.path(), {"send", "parent", "notifier", "--deferred"}, "DEFERRED_NOTICE\n"));
    check_eq(deferred.exit_code(), 0, "vesk send --deferred should exit 0; stderr: " + deferred.stderr_text());

    // The deferred message must leave the idle poll alone.
    std::this_thread::sleep_for(milliseconds(1500));
    if (auto status = asking([&] { return poll.try_wait(); })) {
        fail("poll child exited early after deferred send (status: " + status->describe() +
             "); stdout captured: " + captured->snapshot());
    }
    const std::string idle = captured->snapshot();
    check(!contains(idle, "DEFERRED_NOTICE"),
          "deferred send must not wake idle poll, but stdout contained DEFERRED_NOTICE: " + idle);

    // A normal message must wake it: the poll ends by itself within 2 s
    // (looked at every 100 ms).
    auto normal = run("vesk send failed", vesk_cmd(home.path(), {"send", "parent", "notifier"}, "REAL_MESSAGE\n"));
    check_eq(normal.exit_code(), 0, "vesk send (normal) should exit 0; stderr: " + normal.stderr_text());
    const auto woken = asking([&] { return poll.wait_within(std::chrono::seconds(2), milliseconds(100)); });
    if (!woken) {
        // Overdue: no poll of this test may outlive it.
        poll.stop();
        fail("normal send did not wake poll within 2 s; captured stdout: " + captured->snapshot());
    }
    if (!woken->success()) fail("poll should exit successfully; got: " + woken->describe());

    // Woken: everything the poll printed is in once its stdout has ended.
    reader.join();
    const std::string drained = captured->snapshot();
    check(contains(drained, "REAL_MESSAGE"), "poll must deliver REAL_MESSAGE on normal send; got: " + drained);
    check(contains(drained, "DEFERRED_NOTICE"),
          "on wake, poll should drain all messages incl. deferred; got: " + drained);
}
























































































TC(native_spool_fallback) {
    auto home = isolated_home();
    run("setup spooltest failed", vesk_cmd(home.path(), {"setup", "spooltest"}));
    // Nothing listens yet: vesk has to keep the message until a poll collects it.
    auto out = run("deliver to spooltest failed",
                   vesk_cmd(home.path(), {"deliver", "spooltest", "sender2"}, "spooled message\n"));
    check_eq_plain(out.exit_code(), 0);
    auto poll = PollChild::launch(VESK_BIN, home.path(), {"poll", "spooltest", "--once"},
                                  "failed to spawn poll for spool test");
    const std::string text = poll.wait_with_output("failed to wait for poll spool").stdout_text();
    check(contains(text, "spooled message") || contains(text, "__REPLY_TO__:sender2"),
          "poll should have received the spooled message, got stdout: " + text);
}








































TC(native_deliver_without_from_arg_resolution_error) {
    auto home = isolated_home();
    run("setup failed", vesk_cmd(home.path(), {"setup", "targetid"}));
    // Nothing names the caller's perch: no sender argument, no session id.
    auto out = run("deliver without from failed",
                   vesk_cmd(home.path(), {"deliver", "targetid"}, "test message\n").env_remove("VESK_SESSION_ID"));
    check_eq(out.exit_code(), 1, "deliver without from should exit 1 when resolution fails");
    check_stderr_contains(out, "Could not determine your perch",
                          "deliver without from stderr should contain resolution error, got: ");
    check_stderr_contains(out, "vesk send", "error should contain command hint, got: ");
    run_ignored(vesk_cmd(home.path(), {"stop", "targetid"}));
}



























TC(native_deliver_with_both_args_backward_compat) {
    auto home = isolated_home();
    run("setup failed", vesk_cmd(home.path(), {"setup", "recvbc"}));
    auto out = run("deliver with both args failed",
                   vesk_cmd(home.path(), {"deliver", "recvbc", "frombc"}, "compat test\n"));
    check_eq(out.exit_code(), 0, "deliver with both args should exit 0");
    check_stderr_contains(out, "SENT:recvbc", "deliver with both args should succeed, got: ");
    run_ignored(vesk_cmd(home.path(), {"stop", "recvbc"}));
}
























TC(native_reply_without_my_id_resolution_error) {
    auto home = isolated_home();
    auto out = run("reply without my_id failed",
                   vesk_cmd(home.path(), {"reply", "sometarget"}, "reply body\n").env_remove("VESK_SESSION_ID"));
    check_eq(out.exit_code(), 1, "reply without my_id should exit 1 when resolution fails");
    check_stderr_contains(out, "Could not determine your perch",
                          "reply without my_id should show resolution error, got: ");
}

















TC(native_send_without_from_resolution_error) {
    auto home = isolated_home();
    auto out = run("send without from failed",
                   vesk_cmd(home.path(), {"send", "sometarget"}, "send body\n").env_remove("VESK_SESSION_ID"));
    check_eq(out.exit_code(), 1, "send without from should exit 1 when resolution fails");
    check_stderr_contains(out, "Could not determine your perch",
                          "send without from should show resolution error, got: ");
}

















TC(native_reboot_without_id_resolution_error) {
    auto home = isolated_home();
    auto out = run("reboot without id failed", vesk_cmd(home.path(), {"reboot"}).env_remove("VESK_SESSION_ID"));
    check_eq(out.exit_code(), 1, "reboot without id should exit 1 when resolution fails");
    check_stderr_contains(out, "Could not determine your perch",
                          "reboot without id should show resolution error, got: ");
}




















TC(native_live_commune_without_self_id_resolution_error) {
    auto home = isolated_home();
    auto out = run("commune without self_id failed",
                   vesk_cmd(home.path(), {"live", "commune", "hello"}, "world").env_remove("VESK_SESSION_ID"));
    // Whatever the word after `commune`, the parser must accept it.
    const std::string err = out.stderr_text();
    check(!contains(err, "Usage:") && !contains(err, "usage:"),
          "commune without self_id must not produce the argument parser's usage error, got: " + err);
}














TC(native_live_commune_with_explicit_id) {
    auto home = isolated_home();
    run("setup failed", vesk_cmd(home.path(), {"setup", "communer"}));
    auto out = run("commune with explicit id failed", vesk_cmd(home.path(), {"live", "commune", "communer"},
                                                               "my commune message").env_remove("VESK_SESSION_ID"));
    check_stderr_lacks(out, "Usage:", "commune with explicit id should not produce usage error, got: ");
    run_ignored(vesk_cmd(home.path(), {"stop", "communer"}));
}























TC(native_live_psyche_download_without_self_id_resolution_error) {
    auto home = isolated_home();
    auto out = run("psyche-download without self_id failed",
                   vesk_cmd(home.path(), {"live", "psyche-download"}).env_remove("VESK_SESSION_ID"));
    check_eq(out.exit_code(), 1, "psyche-download without self_id should exit 1 when resolution fails");
    check_stderr_contains(out, "Could not determine your perch",
                          "psyche-download without self_id should show resolution error, got: ");
    check_stderr_lacks(out, "Usage:", "psyche-download must not show the argument parser's usage error, got: ");
}





















TC(native_live_signoff_with_true_as_first_arg) {
    auto home = isolated_home();
    auto out = run("signoff true failed",
                   vesk_cmd(home.path(), {"live", "signoff", "true"}).env_remove("VESK_SESSION_ID"));
    check_eq(out.exit_code(), 1, "signoff true should exit 1 when resolution fails");
    check_stderr_contains(out, "Could not determine your perch",
                          "signoff true should attempt resolution and show error, got: ");
    check_stderr_lacks(out, "Usage:", "signoff with true must not show the argument parser's usage error, got: ");
}

// The registry: every test, sorted by name in byte order, with the line its
// name is pinned at. pinned_line fails the build when a test's TC stands on
// another line than its entry says, so a shifted test cannot move the listing.
template <unsigned declared, unsigned pinned>
consteval unsigned pinned_line() {
    static_assert(declared == pinned, "a test's TC is not at the line its registry entry pins");
    return pinned;
}
#define ENTRY(test, line)                                                                                      \
    nv::runner::TestEntry{.name = #test, .ignored = false, .ignore_reason = std::nullopt, .source_file = __FILE__, \
                          .start_line = pinned_line<test##_line, line>(), .start_col = 4, .end_line = line,        \
                          .end_col = 4 + sizeof(#test) - 1, .expected_failure = {}, .compile_fail = false,         \
                          .no_run = false, .kind = nv::runner::TestKind::integration, .run = test}
constexpr nv::runner::TestEntry registry[] = {
    ENTRY(deferred_send_does_not_wake_idle_poll, 382),
    ENTRY(native_cleanup_session_empty, 135),
    ENTRY(native_deliver, 165),
    ENTRY(native_deliver_no_target, 196),
    ENTRY(native_deliver_with_both_args_backward_compat, 615),
    ENTRY(native_deliver_without_from_arg_resolution_error, 576),
    ENTRY(native_list_empty, 59),
    ENTRY(native_live_commune_with_explicit_id, 748),
    ENTRY(native_live_commune_without_self_id_resolution_error, 725),
    ENTRY(native_live_psyche_download_without_self_id_resolution_error, 779),
    ENTRY(native_live_signoff_with_true_as_first_arg, 809),
    ENTRY(native_poll_and_deliver, 324),
    ENTRY(native_reboot_without_id_resolution_error, 698),
    ENTRY(native_reply, 220),
    ENTRY(native_reply_without_my_id_resolution_error, 648),
    ENTRY(native_send_without_from_resolution_error, 673),
    ENTRY(native_session_resume_empty, 150),
    ENTRY(native_session_resume_skip_worker, 270),
    ENTRY(native_setup, 80),
    ENTRY(native_spool_fallback, 523),
    ENTRY(native_stop_all, 117),
    ENTRY(native_stop_nonexistent, 100),
};
static_assert(std::ranges::is_sorted(registry, {}, &nv::runner::TestEntry::name), "registry must be in byte order");
constexpr nv::runner::TestDeclaration declared_by_tc{"TC(name)", "tests/native_vesk.cpp"};
}  // namespace

int main(int argc, char** argv) { return nv::runner::entry_point(registry, declared_by_tc, argc, argv); }

// The command trace and the kept home, on our child helper: the texts each
// trace line is made of, the lines a command and a background child add to
// the test's captured output, and the isolated home's directory that a
// failing test keeps when asked to.
#include "context/capture.hpp"
#include "harness/checks.hpp"
#include "harness/command.hpp"
#include "harness/home_path.hpp"
#include "harness/poll_child.hpp"
#include "harness/trace.hpp"
#include "child_helper_command.hpp"
#include "platform/tempdir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

namespace nv::harness {
namespace {

using namespace nv::context;

namespace fs = std::filesystem;
using namespace trace_text;

// ---------------------------------------------------------------------------
// The texts.

struct TextCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and hold just letters, digits and underscores.
    std::string label;
    // Computed while GoogleTest builds the parameter table, before the test body runs, so an
    // exception from a text function would end registration instead of failing one case.
    std::string got;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

class TraceText : public testing::TestWithParam<TextCase> {};

TEST_P(TraceText, ReadsAsExpected) { EXPECT_EQ(GetParam().got, GetParam().expected); }

// Exactly as long as the default excerpt limit: the table expects it whole, and with "yz" added
// expects a cut back to 200 of the 202 bytes.
const std::string two_hundred(200, 'x');

platform::StartOptions launch(std::string program, std::vector<std::string> args,
                               std::vector<platform::EnvChange> env = {}) {
    // Aggregate initialisation fills the first members of StartOptions in declaration order:
    // program, arguments, environment changes. Members not named here keep their defaults.
    return {std::move(program), std::move(args), std::move(env)};
}

// The three variables that point a command at `home`, as vesk_cmd sets them.
std::vector<platform::EnvChange> pointed_at(const std::string& home) {
    // environment_changes leaves these three out only when they agree: HOME equal to USERPROFILE,
    // and PLIM_HOME being .plim below them. The table's disagreeing rows therefore spell the
    // variables out by hand.
    return {{"HOME", home}, {"USERPROFILE", home}, {"PLIM_HOME", HomePath(home).join(".plim").str()}};
}

// Adds further changes after the home's three, in the order given, which is also the order the
// trace lists them in.
template <class... More>
std::vector<platform::EnvChange> pointed_at(const std::string& home, More... more) {
    // This does not recurse: with no extra arguments both overloads match, and C++ then prefers
    // the one that is not a template.
    auto env = pointed_at(home);
    (env.push_back(more), ...);
    return env;
}

// Raw literals show the trace's own backslashes: R"("a\nb")" holds a backslash and an n, not a
// line feed. The control character row passes the length 7 because its last byte is a NUL, which
// would otherwise end the string early. "a\xff" "b\xc3" is split since b is a hex digit and would
// join the escape. In excerpt_cut_before_a_character, 199 bytes plus a two-byte character make
// 201; a cut at 200 would split that character, so the excerpt stops at 199 and still reports the
// full size.
INSTANTIATE_TEST_SUITE_P(
    Table, TraceText,
    testing::Values(
        // Quoting: escapes for what would break the line or mislead, UTF-8 kept.
        TextCase{"quoted_plain", trace_text::quoted("SENT:recvr"), "\"SENT:recvr\""},
        TextCase{"quoted_quote_and_backslash", trace_text::quoted("a\"b\\c"), R"("a\"b\\c")"},
        TextCase{"quoted_control_characters", trace_text::quoted(std::string("\n\r\t\x01\x1f\x7f\0", 7)),
                 R"("\n\r\t\x01\x1f\x7f\x00")"},
        TextCase{"quoted_keeps_utf8", trace_text::quoted("h\xc3\xa9llo \xe2\x82\xac"), "\"h\xc3\xa9llo \xe2\x82\xac\""},
        TextCase{"quoted_escapes_invalid_bytes", trace_text::quoted("a\xff" "b\xc3"), R"("a\xffb\xc3")"},
        TextCase{"quoted_empty", trace_text::quoted(""), R"("")"},
        // Words: quoted only where a reader needs it.
        TextCase{"word_plain", word("recvr"), "recvr"},
        TextCase{"word_option", word("--setup"), "--setup"},
        TextCase{"word_path_like", word("a/b.c:d=e@f%g+h,i_j"), "a/b.c:d=e@f%g+h,i_j"},
        TextCase{"word_empty", word(""), R"("")"},
        TextCase{"word_blank", word("two words"), R"("two words")"},
        TextCase{"word_quote", word("it's"), R"("it's")"},
        TextCase{"word_non_ascii", word("caf\xc3\xa9"), "\"caf\xc3\xa9\""},
        TextCase{"word_line_feed", word("a\nb"), R"("a\nb")"},
        // Paths: as they are, so that the one a failed start names can be copied.
        TextCase{"path_posix", trace_text::path("/opt/my vesk/bin/vesk"), "/opt/my vesk/bin/vesk"},
        TextCase{"path_windows", trace_text::path(R"(Z:\work\build\vesk.exe)"), R"(Z:\work\build\vesk.exe)"},
        TextCase{"path_non_ascii", trace_text::path("/home/j\xc3\xb6rg/vesk"), "/home/j\xc3\xb6rg/vesk"},
        TextCase{"path_control_character", trace_text::path("/x/a\tb/vesk"), R"("/x/a\tb/vesk")"},
        TextCase{"path_invalid_utf8", trace_text::path("/x/\xff/vesk"), R"("/x/\xff/vesk")"},
        // Excerpts: whole up to the limit, else cut with the byte count.
        TextCase{"excerpt_at_limit", excerpt(two_hundred), "\"" + two_hundred + "\""},
        TextCase{"excerpt_over_limit", excerpt(two_hundred + "yz"), "\"" + two_hundred + "\"... (202 bytes)"},
        TextCase{"excerpt_cut_before_a_character", excerpt(std::string(199, 'x') + "\xc3\xa9"),
                 "\"" + std::string(199, 'x') + "\"... (201 bytes)"},
        TextCase{"excerpt_small_limit", excerpt("line one\nline two\n", 9), R"("line one\n"... (18 bytes))"},
        // Commands: the program's name, its arguments.
        TextCase{"command", command(launch("/opt/tools/vesk", {"deliver", "recvr", "senderid"})),
                 "vesk deliver recvr senderid"},
        TextCase{"command_suffix_dropped", command(launch("/opt/tools/vesk.exe", {"list"})), "vesk list"},
        TextCase{"command_quoted_arguments", command(launch("/x/vesk", {"live", "commune", "two words", ""})),
                 R"(vesk live commune "two words" "")"},
        TextCase{"command_no_arguments", command(launch("/x/vesk", {})), "vesk"},
        // Environment changes: the home's three left out when they agree.
        TextCase{"env_home_only", environment_changes(launch("/x/vesk", {}, pointed_at("/tmp/h1"))), ""},
        TextCase{"env_removed_session",
                 environment_changes(launch("/x/vesk", {}, pointed_at("/tmp/h1", platform::EnvChange{"VESK_SESSION_ID", {}}))),
                 "VESK_SESSION_ID removed"},
        TextCase{"env_set_and_removed",
                 environment_changes(launch("/x/vesk", {},
                                            pointed_at("/tmp/h1", platform::EnvChange{"LANG", "C"},
                                                       platform::EnvChange{"X", "a b"},
                                                       platform::EnvChange{"VESK_SESSION_ID", {}}))),
                 R"(LANG=C, X="a b", VESK_SESSION_ID removed)"},
        TextCase{"env_home_disagreeing_is_shown",
                 environment_changes(launch("/x/vesk", {}, {{"HOME", "/h"}, {"USERPROFILE", "/other"},
                                                            {"PLIM_HOME", "/h/.plim"}})),
                 "HOME=/h, USERPROFILE=/other, PLIM_HOME=/h/.plim"},
        TextCase{"env_plim_elsewhere_is_shown",
                 environment_changes(launch("/x/vesk", {}, {{"HOME", "/h"}, {"USERPROFILE", "/h"}, {"PLIM_HOME", "/p"}})),
                 "HOME=/h, USERPROFILE=/h, PLIM_HOME=/p"},
        TextCase{"env_without_home", environment_changes(launch("/x/vesk", {}, {{"USERPROFILE", "/h"}})),
                 "USERPROFILE=/h"},
        // Ends and output.
        TextCase{"status_exit", status(platform::ExitStatus{3, 0}), "exit 3"},
        TextCase{"status_exit_zero", status(platform::ExitStatus{0, 0}), "exit 0"},
        TextCase{"output_none", output("", ""), "; no output"},
        TextCase{"output_stderr_only", output("", "SENT:recvr\n"), R"(; stderr: "SENT:recvr\n")"},
        TextCase{"output_both", output("\n", "No online listeners."), R"(; stdout: "\n"; stderr: "No online listeners.")"},
        TextCase{"duration_whole_ms", duration(std::chrono::microseconds(4999)), "4 ms"},
        TextCase{"duration_zero", duration(std::chrono::nanoseconds(0)), "0 ms"}),
    [](const auto& info) { return info.param.label; });

TEST(TraceText, AnEndWithoutExitCodeSaysSoAndHowItEnded) {
    // No exit code, and signal 9. The expected text takes its bracketed part from describe(), so
    // the test does not depend on how a platform words a signal.
    const platform::ExitStatus signalled{std::nullopt, 9};
    EXPECT_EQ(status(signalled), "no exit code (" + signalled.describe() + ")");
}

// ---------------------------------------------------------------------------
// The lines a test's commands add to its captured output.

// Runs `body` as a test thread would: captured, with the given aids.
template <class Body>
std::string captured_while(DebugAids aids, Body body) {
    std::string captured;
    // The capture holds the address of the local string from here on, so both ways out of this
    // function must call leave_capture before that string goes away.
    enter_test_thread("trace_test", &captured, aids);
    try {
        body();
    } catch (...) {
        // A failure inside `body` must not leave this thread writing to a string that unwinding is
        // about to destroy. The exception then goes on to fail the test that called.
        leave_capture();
        throw;
    }
    leave_capture();
    return captured;
}

// keep_failed_homes stays at its default, which lets the removed-home table use this value to show
// that tracing alone keeps nothing.
constexpr DebugAids tracing{.trace_commands = true};

// Whether `text` is exactly `pattern`, where "{ms}" stands for any whole
// number of milliseconds and everything else is literal.
bool matches(const std::string& text, const std::string& pattern) {
    // Collects the regular expression. For example "exit 0 in {ms};" becomes "exit 0 in [0-9]+
    // ms;".
    std::string expression;
    // The loop header has no increment because a step consumes either the four characters of
    // "{ms}" or a single one.
    for (std::size_t at = 0; at < pattern.size();) {
        // Has to come before the escaping below, which would turn the brace into a literal. Near
        // the end of the pattern compare() looks at the shorter rest, so it does not read past it.
        if (pattern.compare(at, 4, "{ms}") == 0) {
            expression += "[0-9]+ ms";
            at += 4;
            continue;
        }
        const char c = pattern[at++];
        // Without the backslash the leading "+" of a start line would make the expression invalid,
        // and "(stdin 12 bytes)" would be a group that matches the text without its brackets.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) expression += '\\';
        expression += c;
    }
    // regex_match must consume the whole text, so a missing, repeated or additional trace line
    // fails. The tests that expect something to be traced once rely on this.
    return std::regex_match(text, std::regex(expression));
}

// The trace names a program by its file name without directory and suffix.
const std::string helper_name = "nv_child_helper";

TEST(CommandTrace, OffByDefaultAddsNothing) {
    // The helper's "newline" command does print something, so the empty capture also shows that a
    // child's own output is not added when tracing is off.
    const std::string captured = captured_while({}, [] { run_to_completion(child_helper_command({"newline"})); });
    EXPECT_EQ(captured, "");
}

TEST(CommandTrace, RunToCompletionAddsAStartAndAnEndLine) {
    const std::string captured = captured_while(tracing, [] {
        Command command = child_helper_command({"echo-stdin"});
        // Twelve bytes: two words of five letters, a tab and a line feed. The start line counts
        // them as sent, before any quoting.
        command.stdin_bytes("hello\tworld\n");
        EXPECT_EQ(run_to_completion(command).stdout_bytes, "hello\tworld\n");
        // A nonzero exit is a result, not an exception; if it threw, captured_while would pass the
        // exception on and the lines below would not be compared.
        run_to_completion(child_helper_command({"exit", "7"}));
    });
    // A foreground command's end line carries no name, unlike that of a background child. The
    // doubled backslashes stand for the escapes that the trace prints, which matches() then takes
    // literally.
    EXPECT_TRUE(matches(captured, "+ " + helper_name + " echo-stdin  (stdin 12 bytes)\n"
                                  "  exit 0 in {ms}; stdout: \"hello\\tworld\\n\"\n"
                                  "+ " + helper_name + " exit 7\n"
                                  "  exit 7 in {ms}; no output\n"))
        << captured;
}

TEST(CommandTrace, ShowsTheEnvironmentChangesThatAreNotTheHomes) {
    const std::string captured = captured_while(tracing, [] {
        Command command = child_helper_command({"env", "VESK_SESSION_ID"});
        // Pushed one by one onto the command's existing changes. Had any of the three reached the
        // trace, the exact match below would fail.
        for (auto& change : pointed_at("/nonexistent/home")) command.env.push_back(change);
        command.env_remove("VESK_SESSION_ID");
        run_to_completion(command);
    });
    // The child's own "unset" shows that the removal reached the process, while the bracketed part
    // shows that it was traced.
    EXPECT_TRUE(matches(captured, "+ " + helper_name + " env VESK_SESSION_ID  (VESK_SESSION_ID removed)\n"
                                  "  exit 0 in {ms}; stdout: \"VESK_SESSION_ID unset\\n\"\n"))
        << captured;
}

TEST(CommandTrace, LongStreamsAreCutWithTheirSize) {
    const std::string captured =
        captured_while(tracing, [] { run_to_completion(child_helper_command({"flood", "5000"})); });
    // The flood starts with the printable ASCII characters in order, again
    // and again; the excerpt is its start, quoted, with quotes and backslashes escaped.
    std::string start;
    // Each round adds the 94 characters from '!' to '~'. With a limit of 200 that is two full
    // rounds, 188 characters, and then the twelve from '!' to ','.
    while (start.size() < excerpt_limit) {
        // The size is checked here too, so that the last round stops exactly at the limit instead
        // of running on to '~'.
        for (char c = '!'; c <= '~' && start.size() < excerpt_limit; ++c) start += c;
    }
    std::string quoted;
    // Escapes are added after the cut, since the limit counts the stream's bytes and not the
    // quoted text. The braces matter: std::string('\\', c) would mean 92 copies of c.
    for (char c : start) quoted += (c == '"' || c == '\\') ? std::string{'\\', c} : std::string{c};
    const std::string excerpt = "\"" + quoted + "\"... (5000 bytes)";
    EXPECT_TRUE(matches(captured, "+ " + helper_name + " flood 5000\n"
                                  "  exit 0 in {ms}; stdout: " + excerpt + "; stderr: " + excerpt + "\n"))
        << captured;
}

TEST(CommandTrace, AChildThatCannotStartShowsItsErrorBeforeTheFailure) {
    const std::string captured = captured_while(tracing, [] {
        Command command("/nonexistent/definitely/not/vesk");
        command.arg("list");
        // must() puts its context in front of the error and raises TestFailure. EXPECT_THROW
        // catches it here, so the body ends normally and the capture can be compared.
        EXPECT_THROW(must("failed to run vesk list", [&] { return run_to_completion(command); }), TestFailure);
    });
    // The start line names the program as every trace line does; the end
    // line names the whole path that was tried.
    const std::string start = "+ vesk list\n  could not start /nonexistent/definitely/not/vesk: ";
    // An assertion, because the substr(start.size()) that follows throws when the capture is
    // shorter than the expected start.
    ASSERT_EQ(captured.substr(0, start.size()), start) << captured;
    const std::string rest = captured.substr(start.size());
    // The system's wording differs between platforms, so it is taken from the trace line and then
    // looked for again in the failure notice instead of being spelled out.
    const std::string error = rest.substr(0, rest.find('\n'));
    EXPECT_NE(error.find("os error"), std::string::npos) << captured;
    // The failure notice follows, naming the same error.
    EXPECT_NE(rest.find("\nfailed to run vesk list: " + error + "\n"), std::string::npos) << captured;
}

class BackgroundTrace : public testing::Test {
protected:
    // A fixture member, so the directory outlives the children that the test bodies start in it.
    platform::TempDir home = platform::TempDir::create("nv-trace-test-");
    PollChild start(std::vector<std::string> args) {
        // A failed start leaves here as std::system_error, with no TestFailure around it.
        return PollChild::start_or_throw(NV_CHILD_HELPER, HomePath(home.path()), args);
    }
};

TEST_F(BackgroundTrace, AWaitedChildNamesItselfOnItsEndLine) {
    const std::string captured = captured_while(tracing, [&] {
        PollChild child = start({"newline"});
        // wait_with_output reads the child's streams itself, so the end line can show them. After
        // a plain wait() the line says that the test reads the output.
        EXPECT_EQ(wait_with_output(child).stdout_bytes, "\n");
    });
    EXPECT_TRUE(matches(captured, "+ " + helper_name + " newline  (in the background)\n"
                                  "  " + helper_name + " newline: exit 0 in {ms}; stdout: \"\\n\"\n"))
        << captured;
}

TEST_F(BackgroundTrace, AChildFoundEndedIsTracedOnce) {
    const std::string captured = captured_while(tracing, [&] {
        PollChild child = start({"exit", "3"});
        // This wait adds the end line. The try_wait after it still reports the status but must not
        // add a second one.
        child.wait();
        EXPECT_TRUE(child.try_wait().has_value());
    });
    EXPECT_TRUE(matches(captured, "+ " + helper_name + " exit 3  (in the background)\n"
                                  "  " + helper_name + " exit 3: exit 3 in {ms}; output read by the test itself\n"))
        << captured;
}

TEST_F(BackgroundTrace, AChildStoppedByTheTestSaysSo) {
    const std::string captured = captured_while(tracing, [&] {
        // Long enough to be still running when try_wait looks, so that the end can only come from
        // kill().
        PollChild child = start({"sleep", "60000"});
        EXPECT_FALSE(child.try_wait().has_value());
        child.kill();
        // Collects the status after the kill. The single end line then tells both that the test
        // stopped the child and how it ended.
        child.wait();
    });
    // The value -1 selects the wording for a killed process that has no exit code; any other value
    // is the code such a process reports.
    const std::string end = NV_KILLED_EXIT_CODE == -1 ? "no exit code (" : "exit " + std::to_string(NV_KILLED_EXIT_CODE);
    const std::string head = "+ " + helper_name + " sleep 60000  (in the background)\n  " + helper_name +
                             " sleep 60000: stopped by the test; " + end;
    // Only the beginning is compared, because the description of a signal may follow it. The rest
    // of the line is checked by the search below.
    EXPECT_EQ(captured.substr(0, head.size()), head) << captured;
    EXPECT_NE(captured.find(" ms; output read by the test itself\n"), std::string::npos) << captured;
}

TEST_F(BackgroundTrace, AChildTheTestLetsGoIsShownAsLetGo) {
    const std::string captured = captured_while(tracing, [&] {
        // The child is destroyed at the end of this lambda, while the capture is still in place,
        // so the line its destructor adds is caught.
        PollChild child = start({"silent"});
        // Never waited for: the test gives up on it, as a failing one does.
    });
    EXPECT_TRUE(matches(captured, "+ " + helper_name + " silent  (in the background)\n"
                                  "  " + helper_name + " silent: let go after {ms} without waiting for its end\n"))
        << captured;
}

TEST_F(BackgroundTrace, AnExplicitLetGoIsTracedOnce) {
    const std::string captured = captured_while(tracing, [&] {
        PollChild child = start({"silent"});
        // After this the destructor must stay silent; a second let-go line would break the exact
        // match below.
        child.let_go();
        // Destroyed afterwards: nothing more to say.
    });
    EXPECT_TRUE(matches(captured, "+ " + helper_name + " silent  (in the background)\n"
                                  "  " + helper_name + " silent: let go after {ms} without waiting for its end\n"))
        << captured;
}

TEST_F(BackgroundTrace, AChildSeenEndingInTheWindowIsTracedAsEnded) {
    const std::string captured = captured_while(tracing, [&] {
        PollChild child = start({"exit", "3"});
        // The 60 seconds are a ceiling for a slow machine. No wait() follows, so seeing the end
        // here must be enough to add the end line and to keep the destructor from reporting a
        // let-go.
        EXPECT_TRUE(child.wait_within(std::chrono::seconds(60), std::chrono::milliseconds(10)).has_value());
    });
    EXPECT_TRUE(matches(captured, "+ " + helper_name + " exit 3  (in the background)\n"
                                  "  " + helper_name + " exit 3: exit 3 in {ms}; output read by the test itself\n"))
        << captured;
}

TEST_F(BackgroundTrace, AMovedChildIsTracedOnceWhereItEnds) {
    const std::string captured = captured_while(tracing, [&] {
        PollChild first = start({"silent"});
        // `first` is still destroyed at the end of the lambda. Having given its child away, it
        // must not report it as let go.
        PollChild second = std::move(first);
        second.wait();
    });
    EXPECT_TRUE(matches(captured, "+ " + helper_name + " silent  (in the background)\n"
                                  "  " + helper_name + " silent: exit 0 in {ms}; output read by the test itself\n"))
        << captured;
}

TEST_F(BackgroundTrace, AChildThatCannotStartShowsItsError) {
    const std::string captured = captured_while(tracing, [&] {
        // The start line is added although nothing starts. There is no must() around this call, so
        // no failure notice follows the error.
        EXPECT_THROW(
            PollChild::start_or_throw("/nonexistent/definitely/not/vesk", HomePath(home.path()), {"poll", "x"}),
            std::system_error);
    });
    const std::string head =
        "+ vesk poll x  (in the background)\n  vesk poll x: could not start /nonexistent/definitely/not/vesk: ";
    EXPECT_EQ(captured.substr(0, head.size()), head) << captured;
}

// ---------------------------------------------------------------------------
// The kept home.

struct Unwound {};

// Owns a fresh home directory in `body`'s scope, throwing out of it when
// `failing`; returns the directory's path and what was captured.
std::pair<fs::path, std::string> home_through(DebugAids aids, bool failing) {
    // Declared outside the body because the path is needed after the home object is gone, to see
    // whether the directory is still there.
    fs::path path;
    std::string captured = captured_while(aids, [&] {
        try {
            // The decision to keep or remove falls when this object is destroyed, at the end of
            // the try block or while Unwound passes through it.
            HomeDirectory home(platform::TempDir::create("nv-trace-test-home-"));
            path = home.path();
            // Gives the directory some content, so that a kept home can be told from an empty one
            // and removal has to be recursive.
            write_file(path / "seeded", "bytes");
            // Thrown while `home` is in scope, as a failing check would be, and caught inside the
            // body so that captured_while returns the text instead of rethrowing.
            if (failing) throw Unwound{};
        } catch (const Unwound&) {
        }
    });
    return {path, captured};
}

TEST(KeptHome, AFailingTestKeepsItsHomeWhenAskedAndSaysWhere) {
    const auto [path, captured] = home_through({.keep_failed_homes = true}, true);
    ASSERT_TRUE(fs::exists(path / "seeded"));
    // Marked, so that no later run's sweep of what killed runs left takes it.
    fs::path mark = path;
    // += appends without a separator, so the mark is a sibling named after the directory with
    // ".kept" added, not a file inside it. It therefore has to be removed separately below.
    mark += ".kept";
    EXPECT_TRUE(fs::exists(mark)) << mark;
    std::error_code ignored;
    fs::remove(mark, ignored);
    const auto removed = fs::remove_all(path, ignored);
    // The directory itself and "seeded": anything else left in the kept home would raise the
    // count.
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(captured, "note: isolated home kept at " + HomePath(path).str() + "\n");
}

struct HomeCase {
    std::string label;
    DebugAids aids;
    // Whether an exception leaves the scope that owns the home.
    bool failing;
};

void PrintTo(const HomeCase& c, std::ostream* out) { *out << c.label; }

class RemovedHome : public testing::TestWithParam<HomeCase> {};

TEST_P(RemovedHome, IsGoneWithoutANote) {
    const auto [path, captured] = home_through(GetParam().aids, GetParam().failing);
    // Shows that a home was really made. Without this the next check would pass for an empty path,
    // which does not exist either.
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(captured, "");
}

// Covers the cases where a home must go: passing, or failing without having asked to keep it. Only
// both together keep one, which the test above covers.
INSTANTIATE_TEST_SUITE_P(Table, RemovedHome,
                         testing::Values(HomeCase{"passing_test_asked_to_keep", {.keep_failed_homes = true}, false},
                                         HomeCase{"failing_test_not_asked", {}, true},
                                         HomeCase{"failing_test_tracing_only", tracing, true},
                                         HomeCase{"passing_test_not_asked", {}, false}),
                         [](const auto& info) { return info.param.label; });

TEST(KeptHome, AHomeMadeWhileUnwindingIsKeptOnlyForANewFailure) {
    // A home that lives entirely inside a destructor run by an unwinding
    // exception has not failed itself: it is removed.
    fs::path path;
    struct MakesAHome {
        // A reference to the test's variable, so the path survives the object whose destructor
        // sets it.
        fs::path& path;
        // Destructors are noexcept by default, so an exception that escaped from making the home
        // here would end the whole program.
        ~MakesAHome() {
            // Unwound is already in flight when this home is made and still is when it is
            // destroyed. Asking merely whether some exception is in flight would mistake that for
            // a failure of this home.
            HomeDirectory home(platform::TempDir::create("nv-trace-test-home-"));
            path = home.path();
        }
    };
    const std::string captured = captured_while({.keep_failed_homes = true}, [&] {
        try {
            // Must be constructed before the throw, so that unwinding runs its destructor.
            MakesAHome maker{path};
            throw Unwound{};
        } catch (const Unwound&) {
        }
    });
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(fs::exists(path)) << path;
    // A kept home would have added its note here, so the empty capture confirms the removal from
    // the other side.
    EXPECT_EQ(captured, "");
}

}  // namespace
}  // namespace nv::harness

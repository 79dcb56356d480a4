// The debugging aids seen from outside: the suite runs against fault_vesk
// with a fault injected, and the failing tests' captured output must hold
// the command trace around their failure notice (VESK_TEST_TRACE) in every
// report format, and exactly the failing tests' homes must be left behind
// (VESK_TEST_KEEP_HOME). With the switches off or "0" nothing changes: the
// fault table runs with both removed.
#include "selftest/faults/invocation_record.hpp"
#include "selftest/faults/suite_run.hpp"

#include "fault_paths.hpp"
#include "common/utf8_path.hpp"
#include "platform/file_ops.hpp"
#include "platform/tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>

namespace nv::faults {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Reading the captured output of a test out of each report format.

// A json string's text from just after its opening quote; `end` is set past
// the closing quote.
std::string json_string(std::string_view text, std::size_t& end) {
    std::string value;
    std::size_t at = 0;
    while (at < text.size() && text[at] != '"') {
        if (text[at] != '\\') {
            value += text[at++];
            continue;
        }
        const char escaped = text[at + 1];
        at += 2;
        switch (escaped) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'u':
            value += static_cast<char>(std::stoi(std::string(text.substr(at, 4)), nullptr, 16));
            at += 4;
            break;
        default: value += escaped;
        }
    }
    end = at + 1;
    return value;
}

// The "stdout" member of the test's failed result line.
std::string json_captured(const std::string& report, const std::string& test) {
    const std::string head = R"({ "type": "test", "name": ")" + test + R"(", "event": ")";
    for (std::size_t line = 0; line < report.size();) {
        const std::size_t next = std::min(report.find('\n', line), report.size());
        const std::string_view text = std::string_view(report).substr(line, next - line);
        if (text.starts_with(head) && !text.substr(head.size()).starts_with("started")) {
            const auto member = text.find(R"("stdout": ")");
            if (member == std::string_view::npos) return {};
            std::size_t end = 0;
            return json_string(text.substr(member + 11), end);
        }
        line = next + 1;
    }
    return {};
}

// The text of the test's system-out element: CDATA sections and the line
// feeds written between them.
std::string junit_captured(const std::string& report, const std::string& test) {
    const auto testcase = report.find(R"(<testcase classname="integration" name=")" + test + "\"");
    if (testcase == std::string::npos) return {};
    const auto open = report.find("<system-out>", testcase);
    const auto close = report.find("</system-out>", testcase);
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    std::string_view body = std::string_view(report).substr(open + 12, close - open - 12);
    std::string text;
    while (!body.empty()) {
        if (body.starts_with("&#xA;")) {
            text += '\n';
            body.remove_prefix(5);
        } else if (body.starts_with("<![CDATA[")) {
            const auto end = body.find("]]>");
            text += body.substr(9, end - 9);
            body.remove_prefix(end + 3);
        } else {
            return "unexpected text in system-out: " + std::string(body);
        }
    }
    return text;
}

// ---------------------------------------------------------------------------
// Matching trace lines, whose times vary.

// Whether `text` is exactly `pattern`, where "{ms}" stands for any whole
// number of milliseconds, "{id}" for a thread id, "{note}" for the note about
// backtraces that only the first failure of a run carries, "{stopped}" for
// the end of a child stopped by force, and everything else is literal.
bool matches(const std::string& text, const std::string& pattern) {
    static const std::map<std::string, std::string> holes = {
        {"{ms}", "[0-9]+ ms"},
        {"{id}", "[0-9]+"},
        {"{note}", "(note: run with `VESK_TEST_BACKTRACE=1` environment variable to display a backtrace\\n)?"},
        // How a child stopped by force ends: by a signal (POSIX) or exit code 1 (Windows).
        {"{stopped}", "(no exit code \\(signal: 9 \\(SIGKILL\\)\\)|exit 1)"},
    };
    std::string expression;
    for (std::size_t at = 0; at < pattern.size();) {
        const auto hole = std::ranges::find_if(holes, [&](const auto& h) { return pattern.compare(at, h.first.size(), h.first) == 0; });
        if (hole != holes.end()) {
            expression += hole->second;
            at += hole->first.size();
            continue;
        }
        const char c = pattern[at++];
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) expression += '\\';
        expression += c;
    }
    return std::regex_match(text, std::regex(expression));
}

// The program name the trace shows for fault_vesk.
const std::string vesk = "fault_vesk";

std::string notice(const std::string& test, const std::string& at, const std::string& message) {
    return "\nthread '" + test + "' ({id}) panicked at tests/native_vesk.cpp:" + at + ":\n" + message + "\n{note}";
}

// native_deliver under "sent-on-stdout": setup, then the delivery whose
// marker went to stdout, then the failure; the closing stop never runs.
const std::string deliver_traced =
    "+ " + vesk + " setup recvr\n"
    "  exit 0 in {ms}; stderr: \"READY:recvr\\n\"\n"
    "+ " + vesk + " deliver recvr senderid  (stdin 12 bytes)\n"
    "  exit 0 in {ms}; stdout: \"SENT:recvr\\n\"\n" +
    notice("native_deliver", "170:5", "deliver stderr should contain 'SENT:recvr', got: ");

// native_poll_and_deliver under "sent-on-stdout": the poll in the
// background, the delivery, the failure, and the poll let go on the way out.
const std::string poll_traced =
    "+ " + vesk + " poll p2ptest --setup --once  (in the background)\n"
    "+ " + vesk + " deliver p2ptest sender  (stdin 14 bytes)\n"
    "  exit 0 in {ms}; stdout: \"SENT:p2ptest\\n\"\n" +
    notice("native_poll_and_deliver", "332:5", "deliver should confirm SENT:p2ptest, got: ") +
    "  " + vesk + " poll p2ptest --setup --once: let go after {ms} without waiting for its end\n";

// A run of fault_vesk with `fault`, the given extra variables and arguments.
harness::Outcome run_with(const std::string& fault, std::vector<std::string> args,
                          std::vector<platform::EnvChange> extra, const fs::path& record_file = {}) {
    auto env = suite_environment({fault, record_file.string(), ""});
    env.insert(env.end(), extra.begin(), extra.end());
    return run_suite(fault_suite, std::move(args), std::move(env));
}

const std::vector<platform::EnvChange> trace_on = {{"VESK_TEST_TRACE", "1"}, {"VESK_TEST_BOOTSTRAP", ""}};

struct FormatCase {
    std::string label;
    std::vector<std::string> args;
    std::function<std::string(const std::string& report, const std::string& test)> captured;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.label; }

class TracedFailure : public testing::TestWithParam<FormatCase> {};

TEST_P(TracedFailure, HoldsTheCommandsAroundTheNotice) {
    const auto& format = GetParam();
    std::vector<std::string> args = format.args;
    args.insert(args.end(), {"--exact", "native_deliver", "native_poll_and_deliver"});
    const harness::Outcome run = run_with("sent-on-stdout", args, trace_on);
    SCOPED_TRACE("report:\n" + run.stdout_bytes.str() + "errors:\n" + run.stderr_bytes.str());
    EXPECT_EQ(run.exit_code(), 101);
    const std::string deliver = format.captured(run.stdout_bytes.str(), "native_deliver");
    EXPECT_TRUE(matches(deliver, deliver_traced)) << deliver;
    const std::string poll = format.captured(run.stdout_bytes.str(), "native_poll_and_deliver");
    EXPECT_TRUE(matches(poll, poll_traced)) << poll;
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, TracedFailure,
    testing::Values(FormatCase{"pretty", {}, captured_output}, FormatCase{"terse", {"-q"}, captured_output},
                    FormatCase{"json", {"-Zunstable-options", "--format=json"}, json_captured},
                    FormatCase{"junit", {"-Zunstable-options", "--format=junit"}, junit_captured}),
    [](const auto& info) { return info.param.label; });

TEST(TracedFailure, GoesStraightToStandardErrorWithCaptureOff) {
    const harness::Outcome run = run_with("sent-on-stdout", {"--no-capture", "--exact", "native_deliver"}, trace_on);
    EXPECT_EQ(run.exit_code(), 101);
    EXPECT_TRUE(matches(run.stderr_bytes.str(), deliver_traced)) << run.stderr_bytes.str();
    EXPECT_EQ(run.stdout_bytes.str().find("+ " + vesk), std::string::npos) << run.stdout_bytes.str();
}

TEST(TracedFailure, ZeroMeansOff) {
    const harness::Outcome run = run_with("sent-on-stdout", {"--exact", "native_deliver"}, {{"VESK_TEST_TRACE", "0"}});
    EXPECT_TRUE(is_failure_notice(captured_output(run.stdout_bytes.str(), "native_deliver"), "native_deliver", "170:5",
                                  "deliver stderr should contain 'SENT:recvr', got: "))
        << run.stdout_bytes.str();
}

TEST(TracedSuccess, ShowsWithShowOutput) {
    const harness::Outcome run = run_with("", {"--show-output", "--exact", "native_list_empty"}, trace_on);
    EXPECT_EQ(run.exit_code(), 0);
    const std::string header = "---- native_list_empty stdout ----\n";
    const auto start = run.stdout_bytes.str().find(header);
    ASSERT_NE(start, std::string::npos) << run.stdout_bytes.str();
    const std::string block = run.stdout_bytes.str().substr(start + header.size());
    EXPECT_TRUE(matches(block.substr(0, block.find("\n\nsuccesses:\n")),
                        "+ " + vesk + " list\n"
                        "  exit 0 in {ms}; stderr: \"No online listeners. Pass --all to include offline.\\n\"\n"))
        << run.stdout_bytes.str();
}

// Further faults, in the pretty report: what each kind of command looks like.
struct TraceRow {
    std::string fault;
    std::string test;
    std::string pattern;
};

void PrintTo(const TraceRow& row, std::ostream* out) { *out << row.fault; }

class TracedFault : public testing::TestWithParam<TraceRow> {};

TEST_P(TracedFault, ShowsWhatTheMessageLeavesOut) {
    const auto& row = GetParam();
    const harness::Outcome run = run_with(row.fault, {"--exact", row.test}, trace_on);
    EXPECT_EQ(run.exit_code(), 101);
    const std::string captured = captured_output(run.stdout_bytes.str(), row.test);
    EXPECT_TRUE(matches(captured, row.pattern)) << captured;
}

const std::string no_caller = "Could not determine your perch: no perch id was given and VESK_SESSION_ID is not set.\\n";

INSTANTIATE_TEST_SUITE_P(
    Table, TracedFault,
    testing::Values(
        // The message names no stream; the trace shows the line feed.
        TraceRow{"list-blank-line", "native_list_empty",
                 "+ " + vesk + " list\n"
                 "  exit 0 in {ms}; stdout: \"\\n\"; stderr: \"No online listeners. Pass --all to include offline.\\n\"\n" +
                     notice("native_list_empty", "63:5", "list empty stdout should be empty")},
        // The one command that runs without the caller's session.
        TraceRow{"resolution-on-stdout", "native_reboot_without_id_resolution_error",
                 "+ " + vesk + " reboot  (VESK_SESSION_ID removed)\n"
                 "  exit 1 in {ms}; stdout: \"" + no_caller + "Name the perch: vesk reboot ID\\n\"\n" +
                     notice("native_reboot_without_id_resolution_error", "702:5",
                            "reboot without id should show resolution error, got: ")},
        // A poll that stays deaf: the test stops it before failing.
        TraceRow{"poll-deaf-after-deferred", "deferred_send_does_not_wake_idle_poll",
                 "+ " + vesk + " poll parent --setup --once  (in the background)\n"
                 "+ " + vesk + " send parent notifier --deferred  (stdin 16 bytes)\n"
                 "  exit 0 in {ms}; stderr: \"SENT:parent\\n\"\n"
                 "+ " + vesk + " send parent notifier  (stdin 13 bytes)\n"
                 "  exit 0 in {ms}; stderr: \"SENT:parent\\n\"\n"
                 "  " + vesk + " poll parent --setup --once: stopped by the test; {stopped} in {ms}; output read by the test itself\n" +
                     notice("deferred_send_does_not_wake_idle_poll", "424:9",
                            "normal send did not wake poll within 2 s; captured stdout: ")}),
    [](const auto& info) {
        std::string name = info.param.fault;
        std::ranges::replace(name, '-', '_');
        return name;
    });

// ---------------------------------------------------------------------------
// The kept home.

struct KeepRow {
    std::string fault;
    std::vector<std::string> failing;
};

void PrintTo(const KeepRow& row, std::ostream* out) { *out << row.fault; }

class KeptHomes : public testing::TestWithParam<KeepRow> {};

const std::string note_head = "note: isolated home kept at ";

std::vector<HomeEntry> seeded_entries() {
    const std::string p = [] {
        std::string path = fault_vesk;
        std::ranges::replace(path, '\\', '/');
        return path;
    }();
    return {{".claude", true, ""},
            {".claude/LIVE_AGENT_IDS.json", false, R"({"ids":[],"last_used":""})"},
            {".claude/settings.json", false, R"({"env":{"VESK":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})"}};
}

TEST_P(KeptHomes, AreExactlyTheFailingTestsHomes) {
    const auto& row = GetParam();
    const auto scratch = platform::TempDir::create("nv-kept-homes-");
    const fs::path record_file = scratch.path() / "record";
    const harness::Outcome run = run_with(row.fault, {}, {{"VESK_TEST_KEEP_HOME", "1"}}, record_file);
    SCOPED_TRACE("report:\n" + run.stdout_bytes.str() + "errors:\n" + run.stderr_bytes.str());

    // Each failing test names its kept home on the last line of its output.
    std::map<std::string, std::string> kept;  // home -> test
    // Removed at the end of the check, whatever it finds.
    struct Cleanup {
        const std::map<std::string, std::string>& homes;
        ~Cleanup() {
            // Through the platform's calls: a temporary folder with a long
            // path is no reason to leave them.
            for (const auto& [home, test] : homes) {
                platform::remove_tree(common::path_from_utf8(home));
                platform::remove_file(common::path_from_utf8(home + ".kept"));
            }
        }
    } cleanup{kept};
    for (const auto& test : row.failing) {
        const std::string captured = captured_output(run.stdout_bytes.str(), test);
        const auto note = captured.rfind("\n" + note_head);
        ASSERT_NE(note, std::string::npos) << test << ":\n" << captured;
        const std::string line = captured.substr(note + 1);
        ASSERT_TRUE(line.ends_with("\n") && line.find('\n') == line.size() - 1) << test << ":\n" << captured;
        kept[line.substr(note_head.size(), line.size() - note_head.size() - 1)] = test;
    }
    EXPECT_EQ(failed_tests(run.stdout_bytes.str()), row.failing);
    EXPECT_EQ(kept.size(), row.failing.size());

    std::ifstream file(record_file, std::ios::binary);
    std::set<std::string> homes;
    for (const auto& record : decode_records(std::string(std::istreambuf_iterator<char>(file), {}))) {
        homes.insert(record.env.at("HOME").value_or(""));
    }
    EXPECT_EQ(homes.size(), 22u);
    for (const auto& home : homes) {
        EXPECT_EQ(fs::exists(home), kept.contains(home)) << home;
    }
    for (const auto& [home, test] : kept) {
        EXPECT_TRUE(homes.contains(home)) << test << " kept " << home << ", where vesk never ran";
        // Marked, so that no later run's sweep of what killed runs left takes it.
        EXPECT_TRUE(fs::exists(home + ".kept")) << test << " kept " << home << " without its mark";
        // The seeded files, as isolated_home wrote them (what vesk added is
        // looked at below, where it is known).
        const auto listing = list_home(home);
        for (const auto& seeded : seeded_entries()) {
            EXPECT_NE(std::ranges::find(listing, seeded), listing.end()) << test << ": " << seeded.path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptHomes,
    testing::Values(KeepRow{"setup-no-ready", {"native_setup"}},
                    KeepRow{"resolution-lowercase",
                            {"native_deliver_without_from_arg_resolution_error",
                             "native_live_psyche_download_without_self_id_resolution_error",
                             "native_live_signoff_with_true_as_first_arg", "native_reboot_without_id_resolution_error",
                             "native_reply_without_my_id_resolution_error", "native_send_without_from_resolution_error"}}),
    [](const auto& info) {
        std::string name = info.param.fault;
        std::ranges::replace(name, '-', '_');
        return name;
    });

TEST(KeptHomes, HoldWhatVeskWroteUpToTheFailure) {
    const harness::Outcome run = run_with("setup-no-ready", {"--exact", "native_setup"}, {{"VESK_TEST_KEEP_HOME", ""}});
    const std::string captured = captured_output(run.stdout_bytes.str(), "native_setup");
    const auto note = captured.rfind(note_head);
    ASSERT_NE(note, std::string::npos) << captured;
    const std::string home = captured.substr(note + note_head.size(), captured.size() - note - note_head.size() - 1);
    std::vector<std::string> paths;
    for (const auto& entry : list_home(home)) paths.push_back(entry.path);
    platform::remove_tree(common::path_from_utf8(home));
    // The perch that setup made, without the ready marker the fault took away.
    for (const std::string path : {".claude/settings.json", ".plim/veskery/testid", ".plim/veskery/testid/info.json",
                                   ".plim/veskery/testid/inbox"}) {
        EXPECT_NE(std::ranges::find(paths, path), paths.end()) << path;
    }
    EXPECT_EQ(std::ranges::find(paths, ".plim/veskery/testid/ready"), paths.end());
}

}  // namespace
}  // namespace nv::faults

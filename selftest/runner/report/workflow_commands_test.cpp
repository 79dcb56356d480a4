// GitHub Actions' workflow commands for failed tests: the notice read back
// from a test's output, the escaping rules, the file relative to the
// workspace, when a run writes them and where they go.
#include <gtest/gtest.h>

#include <deque>

#include "runner/report/workflow_commands.hpp"

namespace nv::selftest {
namespace {

using runner::CompletedTest;
using runner::FailureAnnotation;
using runner::ResultKind;

// Checks how a failed test becomes one line of GitHub Actions command text, stage by stage.
// read_failure_notice picks the position, title and message out of a test's output, and
// annotation_for falls back on the test's own entry when there is no notice. annotation_path and
// the two escape functions shape the parts that workflow_error_command joins, and
// WorkflowCommandWriter holds the finished commands back until run_finish. The constant here is
// the hint line that may follow a message and must not become part of it.
constexpr std::string_view note =
    "note: run with `VESK_TEST_BACKTRACE=1` environment variable to display a backtrace\n";

// An empty expected value means that the output holds no notice. The label becomes part of the
// test's name, so it must be unique in its table and made of letters, digits and underscores.
struct NoticeCase {
    const char* label;
    std::string output;
    std::optional<FailureAnnotation> expected;
};

FailureAnnotation at(const char* file, unsigned line, unsigned column, const char* title, const char* message) {
    return {.file = file, .line = line, .column = column, .title = title, .message = message};
}

class ReadsTheNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(ReadsTheNotice, AsTheRunnerWroteIt) {
    const auto read = runner::read_failure_notice(GetParam().output);
    // Both optionals must agree before either is dereferenced, hence ASSERT and not EXPECT. The
    // return after it ends the cases where no notice is expected.
    ASSERT_EQ(read.has_value(), GetParam().expected.has_value());
    if (!read) return;
    EXPECT_EQ(read->file, GetParam().expected->file);
    EXPECT_EQ(read->line, GetParam().expected->line);
    EXPECT_EQ(read->column, GetParam().expected->column);
    EXPECT_EQ(read->title, GetParam().expected->title);
    EXPECT_EQ(read->message, GetParam().expected->message);
}

// The quoted name becomes the title and 63:5 the line and column; the number in parentheses does
// not reach the annotation. The message starts on the line after this one.
const std::string notice_line = "thread 'native_setup' (4711) panicked at tests/native_vesk.cpp:63:5:\n";

// The message runs up to the hint line, a "stack backtrace:" line or the end of the output, and
// loses its trailing line breaks: "got: READY:x" followed by two of them reads as "got: READY:x".
// Inner breaks and indentation stay. A notice counts only at the start of a line, and both numbers
// must be whole, so "1x" gives nothing. The drive letter case shows that line and column are the
// last two parts between colons, not the first two.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ReadsTheNotice,
    ::testing::Values(
        NoticeCase{"first_failure_with_note", "\n" + notice_line + "setup failed\n" + std::string(note),
                   at("tests/native_vesk.cpp", 63, 5, "native_setup", "setup failed")},
        NoticeCase{"later_failure_without_note", "\n" + notice_line + "setup failed\n",
                   at("tests/native_vesk.cpp", 63, 5, "native_setup", "setup failed")},
        NoticeCase{"message_of_several_lines_after_a_trace",
                   "+ vesk setup x\n  exit 1 in 3 ms\n\n" + notice_line +
                       "assertion failed\n  left: 1\n right: 2\n" + std::string(note),
                   at("tests/native_vesk.cpp", 63, 5, "native_setup", "assertion failed\n  left: 1\n right: 2")},
        NoticeCase{"backtrace_follows", "\n" + notice_line + "boom\nstack backtrace:\n   0: main\n",
                   at("tests/native_vesk.cpp", 63, 5, "native_setup", "boom")},
        NoticeCase{"empty_message", "\n" + notice_line + "\n" + std::string(note),
                   at("tests/native_vesk.cpp", 63, 5, "native_setup", "")},
        NoticeCase{"a_stream_that_ends_in_a_line_break", "\n" + notice_line + "got: READY:x\n\n" + std::string(note),
                   at("tests/native_vesk.cpp", 63, 5, "native_setup", "got: READY:x")},
        NoticeCase{"windows_path_with_drive", "thread 'a' (1) panicked at C:\\src\\t.cpp:7:9:\nm\n",
                   at("C:\\src\\t.cpp", 7, 9, "a", "m")},
        NoticeCase{"printed_by_the_tool_mid_line", "echo thread 'a' (1) panicked at x.cpp:1:2:\nm\n", std::nullopt},
        NoticeCase{"no_column", "thread 'a' (1) panicked at x.cpp:12:\nm\n", std::nullopt},
        NoticeCase{"not_a_number", "thread 'a' (1) panicked at x.cpp:1x:2:\nm\n", std::nullopt},
        NoticeCase{"no_notice", "+ vesk setup x\n", std::nullopt}, NoticeCase{"nothing", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(WorkflowEscaping, DataAndPropertiesAsTheCommandRulesSay) {
    EXPECT_EQ(runner::escape_workflow_data("100% a:b,c\r\nd"), "100%25 a:b,c%0D%0Ad");
    // Colon and comma separate the parts of a command, so properties escape them while the message
    // may keep them. The percent signs that the escaping itself adds must not be escaped again: a
    // carriage return is "%0D", not "%250D".
    EXPECT_EQ(runner::escape_workflow_property("100% a:b,c\r\nd"), "100%25 a%3Ab%2Cc%0D%0Ad");
    EXPECT_EQ(runner::escape_workflow_data("%0A"), "%250A");  // an escape in the text is not one
}

// The directory that relative files are resolved against is the same for the whole table,
// "/ws/repo/native_vesk". An absent workspace stands for one that is not known.
struct PathCase {
    const char* label;
    const char* file;
    std::optional<std::string> workspace;
    const char* expected;
};

class AnnotationPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(AnnotationPath, IsRelativeToTheWorkspaceWhenInsideIt) {
    // A relative file is first joined to the directory, then the workspace is taken off the front:
    // "/ws/repo/native_vesk/tests/native_vesk.cpp" less "/ws/repo" leaves
    // "native_vesk/tests/native_vesk.cpp".
    EXPECT_EQ(runner::annotation_path(GetParam().file, "/ws/repo/native_vesk", GetParam().workspace),
              GetParam().expected);
}

// The workspace must match whole path components. "/ws/rep" is a prefix of the text
// "/ws/repo/native_vesk" but not a parent directory, so the path stays absolute. The same happens
// when the workspace is missing, relative or elsewhere, and a separator at its end makes no
// difference.
INSTANTIATE_TEST_SUITE_P(
    Paths, AnnotationPath,
    ::testing::Values(PathCase{"our_repository", "tests/native_vesk.cpp", "/ws/repo/native_vesk",
                               "tests/native_vesk.cpp"},
                      PathCase{"a_consumer_tree", "tests/native_vesk.cpp", "/ws/repo", "native_vesk/tests/native_vesk.cpp"},
                      PathCase{"trailing_separator", "tests/native_vesk.cpp", "/ws/repo/", "native_vesk/tests/native_vesk.cpp"},
                      PathCase{"outside_the_workspace", "tests/native_vesk.cpp", "/elsewhere",
                               "/ws/repo/native_vesk/tests/native_vesk.cpp"},
                      PathCase{"a_sibling_that_shares_the_prefix", "tests/native_vesk.cpp", "/ws/rep",
                               "/ws/repo/native_vesk/tests/native_vesk.cpp"},
                      PathCase{"no_workspace", "tests/native_vesk.cpp", std::nullopt,
                               "/ws/repo/native_vesk/tests/native_vesk.cpp"},
                      PathCase{"relative_workspace", "tests/native_vesk.cpp", "repo",
                               "/ws/repo/native_vesk/tests/native_vesk.cpp"},
                      PathCase{"absolute_file_inside", "/ws/repo/other/x.cpp", "/ws/repo", "other/x.cpp"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(WorkflowErrorCommand, OneLineWithEveryPartEscaped) {
    // Each part follows its own rule: the comma in the file and the colon in the title are
    // escaped, while the message keeps both and escapes its line break and percent sign. The only
    // raw line break left is the one that ends the command.
    EXPECT_EQ(runner::workflow_error_command(at("tests/a,b.cpp", 63, 5, "t:1", "left: 1\nright: 2, 50%"), "/src",
                                             std::string("/src")),
              "::error file=tests/a%2Cb.cpp,line=63,col=5,title=t%3A1::left: 1%0Aright: 2, 50%25\n");
}

// The file is the same one that notice_line names, so the line and column alone tell whether a
// position came from the notice or from the entry.
runner::TestEntry entry_at(const char* name, unsigned line, unsigned column) {
    runner::TestEntry entry;
    entry.name = name;
    entry.source_file = "tests/native_vesk.cpp";
    entry.start_line = line;
    entry.start_col = column;
    return entry;
}

// The result keeps a pointer to the entry, so the caller's entry must outlive it; a temporary
// passed here would leave the pointer dangling.
CompletedTest completed(const runner::TestEntry& entry, ResultKind kind, std::string output, std::string message = {}) {
    CompletedTest test;
    test.entry = &entry;
    test.result = {kind, std::move(message)};
    test.output = std::move(output);
    return test;
}

TEST(AnnotationFor, TheNoticeOrElseTheTestsOwnLine) {
    const runner::TestEntry entry = entry_at("native_setup", 80, 4);
    // The entry says 80:4 and the notice 63:5. The notice wins, since it points at the check that
    // failed and not at the test's head.
    const auto from_notice = runner::annotation_for(completed(entry, ResultKind::failed, "\n" + notice_line + "m\n"));
    EXPECT_EQ(from_notice.line, 63u);
    EXPECT_EQ(from_notice.column, 5u);
    EXPECT_EQ(from_notice.message, "m");
    EXPECT_EQ(from_notice.title, "native_setup");

    // With no output and no message of its own, the annotation takes the entry's position and says
    // why there is nothing more to tell.
    const auto not_captured = runner::annotation_for(completed(entry, ResultKind::failed, ""));
    EXPECT_EQ(not_captured.line, 80u);
    EXPECT_EQ(not_captured.column, 4u);
    EXPECT_EQ(not_captured.message, "test failed (its output was not captured)");

    // A message carried by the result is used as it stands, in place of the text about output that
    // was not captured.
    const auto expected_failure =
        runner::annotation_for(completed(entry, ResultKind::failed_with_message, "", "test did not fail as expected"));
    EXPECT_EQ(expected_failure.line, 80u);
    EXPECT_EQ(expected_failure.message, "test did not fail as expected");

    // The output is empty here too, but the kind of result decides: a time failure gets its own
    // wording.
    const auto too_slow = runner::annotation_for(completed(entry, ResultKind::time_failed, ""));
    EXPECT_EQ(too_slow.line, 80u);
    EXPECT_EQ(too_slow.message, "time limit exceeded");
}

// github_actions is the value of the environment variable; an absent value means that it is not
// set, which the table keeps apart from an empty one.
struct WantsCase {
    const char* label;
    runner::OutputFormat format;
    std::optional<std::string> github_actions;
    bool wanted;
};

class WantsWorkflowCommands : public ::testing::TestWithParam<WantsCase> {};

TEST_P(WantsWorkflowCommands, OnlyUnderActionsWithAReportForPeople) {
    runner::RunnerOptions options;
    options.format = GetParam().format;
    const auto value = GetParam().github_actions;
    // Answers for one variable and reports the others as unset, so the outcome cannot depend on
    // the machine that runs the test, not even when that machine is itself an Actions runner.
    const runner::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
        return name == "GITHUB_ACTIONS" ? value : std::nullopt;
    };
    EXPECT_EQ(runner::wants_workflow_commands(options, env), GetParam().wanted);
}

// Only the exact text "true" counts; "True", "false" and an empty value do not. JSON and JUnit
// reports get no commands even under Actions.
INSTANTIATE_TEST_SUITE_P(
    Settings, WantsWorkflowCommands,
    ::testing::Values(WantsCase{"pretty", runner::OutputFormat::pretty, "true", true},
                      WantsCase{"terse", runner::OutputFormat::terse, "true", true},
                      WantsCase{"json", runner::OutputFormat::json, "true", false},
                      WantsCase{"junit", runner::OutputFormat::junit, "true", false},
                      WantsCase{"not_under_actions", runner::OutputFormat::pretty, std::nullopt, false},
                      WantsCase{"false", runner::OutputFormat::pretty, "false", false},
                      WantsCase{"empty", runner::OutputFormat::pretty, "", false},
                      WantsCase{"capitalised", runner::OutputFormat::pretty, "True", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(WorkflowCommandWriter, WritesOneCommandPerFailedTestWhenTheRunEnds) {
    std::string text;
    runner::WorkflowCommandWriter writer(std::make_unique<runner::StringOutput>(text), "/src", std::string("/src"));
    const runner::TestEntry passing = entry_at("passes", 10, 4), ignored = entry_at("ignored", 20, 4),
                            failing = entry_at("fails", 30, 4), slow = entry_at("slow", 40, 4);
    runner::RunState state;
    // The completed tests live only as long as this loop, while the commands are written after it.
    // The writer therefore has to keep its own copy of what it needs and not a reference to the
    // test.
    for (const CompletedTest& test :
         {completed(passing, ResultKind::ok, "out\n"), completed(ignored, ResultKind::ignored, ""),
          completed(failing, ResultKind::failed, "\n" + notice_line + "m\n" + std::string(note)),
          completed(slow, ResultKind::time_failed, "")}) {
        writer.test_result(test);
        state.record(test);
        EXPECT_EQ(text, "") << "nothing before the run ends";
    }
    // Two of the four tests failed, so the run does not succeed. The commands come out in the
    // order in which the results arrived.
    EXPECT_FALSE(writer.run_finish(state));
    EXPECT_EQ(text,
              "::error file=tests/native_vesk.cpp,line=63,col=5,title=fails::m\n"
              "::error file=tests/native_vesk.cpp,line=40,col=4,title=slow::time limit exceeded\n");
}

TEST(WorkflowCommandWriter, WritesNothingWhenNoTestFailed) {
    std::string text;
    runner::WorkflowCommandWriter writer(std::make_unique<runner::StringOutput>(text), "/src", std::nullopt);
    const runner::TestEntry passing = entry_at("passes", 10, 4);
    runner::RunState state;
    const CompletedTest test = completed(passing, ResultKind::ok, "");
    writer.test_result(test);
    state.record(test);
    // Without failures the text stays completely empty, with no heading or blank line.
    EXPECT_TRUE(writer.run_finish(state));
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace nv::selftest

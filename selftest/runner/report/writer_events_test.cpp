// Single report events and what each format writes for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>

#include "runner/report/make_report_writer.hpp"
#include "sample_run.hpp"

namespace nv::runner::selftest {
namespace {

using runner::CompletedTest;
using runner::OutputFormat;
using runner::ResultKind;

// Sends single events or a whole sample run to the writers that make_report_writer builds for each
// format, and compares the exact text they write. Writers made by the fixture append to the shared
// text_, so what successive writers produce adds up until a test clears it. The later tests put
// other outputs in place of the string: one keeps each write apart to show where a report is cut,
// and one throws on every write to show that errors reach the caller. The lookup defined here
// reports each variable as unset, which keeps the environment out of the results.
const runner::EnvLookup no_environment = [](std::string_view) { return std::optional<std::string>(); };

class WriterEvents : public testing::Test {
protected:
    // Each call builds a new writer on the same text_. The writer refers to that string, so it
    // must not outlive the fixture.
    std::unique_ptr<runner::ReportWriter> writer(OutputFormat format, bool multi_threaded = true,
                                                 bool show_output = false, bool timed = false) {
        return runner::make_report_writer(options_for(format, show_output, timed), multi_threaded, false,
                                          no_environment, std::make_unique<runner::StringOutput>(text_));
    }

    // The entry is kept by pointer, so it must outlive the result. Output and message are empty
    // unless a test cares about them.
    static CompletedTest completed(const runner::TestEntry& e, ResultKind kind, std::string output = {},
                                   std::string message = {}) {
        CompletedTest test;
        test.entry = &e;
        test.result = {kind, std::move(message)};
        test.output = std::move(output);
        return test;
    }

    std::string text_;
    runner::RunState state_;
};

TEST_F(WriterEvents, PrettySerialWritesTheHeadBeforeTheTestRuns) {
    // With one test at a time nothing can come between head and result, so the head is written at
    // once. The second check sees the text grow by "ok" and a line break only.
    auto w = writer(OutputFormat::pretty, /*multi_threaded=*/false);
    w->test_start(passing_entry);
    EXPECT_EQ(text_, "test sample_passes ... ");
    w->test_result(completed(passing_entry, ResultKind::ok));
    EXPECT_EQ(text_, "test sample_passes ... ok\n");
}

TEST_F(WriterEvents, PrettyMultiThreadedWritesTheWholeLineAtTheResult) {
    // With several threads, other tests may report between this start and its result. The head is
    // held back, so that a line is never split by another test's.
    auto w = writer(OutputFormat::pretty, /*multi_threaded=*/true);
    w->test_start(passing_entry);
    EXPECT_EQ(text_, "");
    w->test_result(completed(passing_entry, ResultKind::ok));
    EXPECT_EQ(text_, "test sample_passes ... ok\n");
}

struct ResultWordCase {
    ResultKind kind;
    const runner::TestEntry* entry;
    const char* line;
};

// WithParamInterface adds the parameter without a second testing::Test base. TestWithParam would
// bring one in next to the one from WriterEvents and make the fixture ambiguous.
class PrettyResultWord : public WriterEvents, public testing::WithParamInterface<ResultWordCase> {};

TEST_P(PrettyResultWord, NamesTheResult) {
    auto w = writer(OutputFormat::pretty);
    // Each case carries an output and a message, and neither may appear: the result line stays
    // short even for failed_with_message.
    w->test_result(completed(*GetParam().entry, GetParam().kind, "out\n", "msg"));
    EXPECT_EQ(text_, GetParam().line);
}

// Ignored appears twice because the reason comes from the entry, not from the result:
// ignored_entry has one and passing_entry has none, which also drops the comma.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PrettyResultWord,
    testing::Values(ResultWordCase{ResultKind::ok, &passing_entry, "test sample_passes ... ok\n"},
                    ResultWordCase{ResultKind::failed, &failing_entry, "test sample_fails ... FAILED\n"},
                    ResultWordCase{ResultKind::failed_with_message, &message_entry,
                                   "test sample_fails_with_message ... FAILED\n"},
                    ResultWordCase{ResultKind::ignored, &ignored_entry,
                                   "test sample_ignored ... ignored, needs a network\n"},
                    ResultWordCase{ResultKind::ignored, &passing_entry, "test sample_passes ... ignored\n"},
                    ResultWordCase{ResultKind::time_failed, &slow_entry,
                                   "test sample_too_slow ... FAILED (time limit exceeded)\n"}));

TEST_F(WriterEvents, RunStartCountsTestsAndShowsTheSeed) {
    for (auto format : {OutputFormat::pretty, OutputFormat::terse}) {
        // The two formats share text_, so the first one's lines must go before the second is
        // checked.
        text_.clear();
        auto w = writer(format);
        w->run_start(1, std::nullopt);
        // The seed is larger than 32 bits can hold, so a narrowing on the way to the text would
        // show. The counts around it check the wording: "test" for 1, "tests" for 22 and for 0.
        w->run_start(22, 1234567890123ULL);
        w->run_start(0, std::nullopt);
        EXPECT_EQ(text_, "\nrunning 1 test\n\nrunning 22 tests (shuffle seed: 1234567890123)\n\nrunning 0 tests\n");
    }
}

TEST_F(WriterEvents, PrettyLongRunningNotice) {
    auto w = writer(OutputFormat::pretty);
    // No test_start comes first: the notice is a complete line of its own and needs nothing
    // written before it.
    w->long_running(slow_entry);
    EXPECT_EQ(text_, "test sample_too_slow has been running for over 60 seconds\n");
}

TEST_F(WriterEvents, PrettyAllPassingRunSucceeds) {
    auto w = writer(OutputFormat::pretty);
    SampleRun run;
    run.results = {completed(passing_entry, ResultKind::ok), completed(quiet_entry, ResultKind::ok)};
    // Overrides the sample's own count so that the summary says "0 filtered out". The suite time
    // is left alone and shows up, rounded to two decimals, as 1.23s.
    run.filtered_out = 0;
    EXPECT_TRUE(drive_run(*w, run));
    EXPECT_EQ(text_,
              "\nrunning 2 tests\n"
              "test sample_passes ... ok\n"
              "test sample_passes_quietly ... ok\n"
              "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.23s\n\n");
}

TEST_F(WriterEvents, PrettyShowOutputWithSilentTestsListsNamesOnly) {
    auto w = writer(OutputFormat::pretty, true, /*show_output=*/true);
    SampleRun run;
    // The quiet test reports first, but the closing list has sample_passes first: names are sorted
    // there, while the result lines keep the order of arrival.
    run.results = {completed(quiet_entry, ResultKind::ok), completed(passing_entry, ResultKind::ok)};
    run.filtered_out = 0;
    run.suite_time = std::chrono::nanoseconds(0);
    EXPECT_TRUE(drive_run(*w, run));
    // Neither test has output, so the first "successes:" heading, the place for captured text,
    // stands empty and the second lists the names.
    EXPECT_EQ(text_,
              "\nrunning 2 tests\n"
              "test sample_passes_quietly ... ok\n"
              "test sample_passes ... ok\n"
              "\nsuccesses:\n"
              "\nsuccesses:\n"
              "    sample_passes\n"
              "    sample_passes_quietly\n"
              "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n");
}

TEST_F(WriterEvents, JsonOkResultShowsStdoutOnlyWithShowOutput) {
    auto hidden = writer(OutputFormat::json, true, false);
    hidden->test_result(completed(passing_entry, ResultKind::ok, "hello\n"));
    EXPECT_EQ(text_, "{ \"type\": \"test\", \"name\": \"sample_passes\", \"event\": \"ok\" }\n");
    // The second writer appends to the same string, so the first one's line has to go.
    text_.clear();
    auto shown = writer(OutputFormat::json, true, true);
    shown->test_result(completed(passing_entry, ResultKind::ok, "hello\n"));
    // The line break in the output is written as an escape, which keeps the event on a single
    // line.
    EXPECT_EQ(text_, "{ \"type\": \"test\", \"name\": \"sample_passes\", \"event\": \"ok\", \"stdout\": \"hello\\n\" }\n");
}

TEST_F(WriterEvents, JsonFailedResultAlwaysShowsStdoutAndItsExtraMember) {
    auto w = writer(OutputFormat::json);
    CompletedTest timed = completed(message_entry, ResultKind::failed_with_message, "q\"\\\t\x01", "bad \"news\"");
    // 1500 milliseconds are written as 1.5, in seconds. The results below have no time set and
    // leave the member out.
    timed.exec_time = std::chrono::milliseconds(1500);
    w->test_result(timed);
    // The extra member depends on the kind: a time failure gets a fixed "reason", an ignored test
    // a "message" taken from its entry, and failed_with_message the message in its result.
    w->test_result(completed(slow_entry, ResultKind::time_failed));
    w->test_result(completed(ignored_entry, ResultKind::ignored));
    // An empty output drops the "stdout" member altogether, even for a failure.
    w->test_result(completed(failing_entry, ResultKind::failed, ""));
    EXPECT_EQ(text_,
              "{ \"type\": \"test\", \"name\": \"sample_fails_with_message\", \"event\": \"failed\", \"exec_time\": 1.5, "
              "\"stdout\": \"q\\\"\\\\\\t\\u0001\", \"message\": \"bad \\\"news\\\"\" }\n"
              "{ \"type\": \"test\", \"name\": \"sample_too_slow\", \"event\": \"failed\", \"reason\": \"time limit "
              "exceeded\" }\n"
              "{ \"type\": \"test\", \"name\": \"sample_ignored\", \"event\": \"ignored\", \"message\": \"needs a "
              "network\" }\n"
              "{ \"type\": \"test\", \"name\": \"sample_fails\", \"event\": \"failed\" }\n");
}

TEST_F(WriterEvents, JsonStartAndTimeoutEvents) {
    auto w = writer(OutputFormat::json);
    w->run_start(3, std::nullopt);
    w->run_start(3, 7);
    w->test_start(passing_entry);
    // A long-running test is reported as "timeout", but this is only a notice: the test's result
    // still follows as an event of its own.
    w->long_running(passing_entry);
    EXPECT_EQ(text_,
              "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3 }\n"
              "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3, \"shuffle_seed\": 7 }\n"
              "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"sample_passes\" }\n"
              "{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"sample_passes\" }\n");
}

TEST_F(WriterEvents, JunitWritesTheDeclarationAtStartAndTheBodyAtFinish) {
    auto w = writer(OutputFormat::junit);
    w->run_start(2, std::nullopt);
    // The declaration ends without a line break, and the body later continues on the same line.
    EXPECT_EQ(text_, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    w->test_start(passing_entry);
    w->long_running(passing_entry);
    // The captured text must not turn up in the report, because the writer was built without
    // show_output.
    w->test_result(completed(passing_entry, ResultKind::ok, "hidden"));
    w->test_result(completed(ignored_entry, ResultKind::ignored));
    EXPECT_EQ(text_, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << "junit writes nothing before run finish";
    // The state is filled in by hand to agree with the two results sent above. In the body the
    // ignored test appears only as skipped="1" and has no testcase element.
    state_.total = 2;
    state_.passed = 1;
    state_.ignored = 1;
    EXPECT_TRUE(w->run_finish(state_));
    EXPECT_EQ(text_,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" "
              "errors=\"0\" failures=\"0\" tests=\"2\" skipped=\"1\" ><testcase classname=\"integration\" "
              "name=\"sample_passes\" time=\"0\"/><system-out/><system-err/></testsuite></testsuites>\n");
}

// Keeps every write apart, to see how a report is cut into writes.
class RecordingOutput final : public runner::Output {
public:
    // The vector belongs to the caller and must outlive the output, which lets a test look at the
    // writes after the writer is gone.
    explicit RecordingOutput(std::vector<std::string>& writes) : writes_(writes) {}
    // Copies the bytes into a string of its own, since the view does not keep them alive after the
    // call.
    void write(std::string_view bytes) override { writes_.emplace_back(bytes); }
    bool is_terminal() const override { return false; }

private:
    std::vector<std::string>& writes_;
};

// Runs the whole sample through one writer and returns its writes in order. Joined together they
// would be the report; kept apart they show what a reader sees at each moment.
std::vector<std::string> writes_of(OutputFormat format, bool multi_threaded) {
    std::vector<std::string> writes;
    auto w = runner::make_report_writer(options_for(format, false, false), multi_threaded, false, no_environment,
                                        std::make_unique<RecordingOutput>(writes));
    drive_run(*w, sample_run(false));
    return writes;
}

TEST(WriteGranularity, PrettySerialHeadReachesTheOutputBeforeTheResult) {
    const auto writes = writes_of(OutputFormat::pretty, false);
    // Guards the indexing below; with EXPECT the test would carry on and read past the end of a
    // short vector.
    ASSERT_GE(writes.size(), 4u);
    // The head is a write of its own, so somebody watching the run can see which test is running
    // before its result is known.
    EXPECT_EQ(writes[1], "test sample_passes_quietly ... ");
    EXPECT_EQ(writes[2], "ok");
    EXPECT_EQ(writes[3], "\n");
}

TEST(WriteGranularity, TerseWritesEachResultCharacterAtOnce) {
    const auto writes = writes_of(OutputFormat::terse, true);
    ASSERT_GE(writes.size(), 3u);
    // The character does not wait for its line to fill up, and the counter that closes the line is
    // a separate write.
    EXPECT_EQ(writes[1], ".");
    EXPECT_EQ(writes[2], " 1/6\n");
}

TEST(WriteGranularity, JsonWritesOneLinePerWrite) {
    const auto writes = writes_of(OutputFormat::json, true);
    // Together with the checks in the loop, this shows that no event is split over two writes and
    // no two events share one, so a reader can take each write as a complete JSON line.
    EXPECT_EQ(writes.size(), 14u);
    for (const auto& write : writes) {
        EXPECT_TRUE(write.ends_with(" }\n")) << write;
        EXPECT_EQ(std::count(write.begin(), write.end(), '\n'), 1) << write;
    }
}

TEST(WriteGranularity, JunitWritesTheDeclarationThenTheWholeBody) {
    const auto writes = writes_of(OutputFormat::junit, true);
    // One write at run start and one at run finish: the body is put together first and handed over
    // in one piece.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_TRUE(writes[1].starts_with("<testsuites>"));
    EXPECT_TRUE(writes[1].ends_with("</testsuites>\n"));
}

// An output whose destination has gone away.
class BrokenOutput final : public runner::Output {
public:
    // Fails on the first write, whatever the bytes are, with an error code that the test can
    // recognise again.
    void write(std::string_view) override { throw std::system_error(std::make_error_code(std::errc::broken_pipe)); }
    bool is_terminal() const override { return false; }
};

class BrokenOutputFormats : public testing::TestWithParam<OutputFormat> {};

TEST_P(BrokenOutputFormats, WriteErrorsReachTheRunner) {
    auto w = runner::make_report_writer(options_for(GetParam(), false, false), false, false, no_environment,
                                        std::make_unique<BrokenOutput>());
    runner::RunState state;
    state.failed = 1;
    // Both calls stand inside the try, so the test does not depend on which of them writes first.
    // FAIL is reached only when neither let the error out, which would mean that a writer had
    // swallowed it.
    try {
        w->run_start(1, std::nullopt);
        w->run_finish(state);
        FAIL() << "no write error came through";
    } catch (const std::system_error& error) {
        // Comparing the code shows that the original error arrived and was not replaced by another
        // on its way through the writer.
        EXPECT_EQ(error.code(), std::make_error_code(std::errc::broken_pipe));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BrokenOutputFormats,
                         testing::Values(OutputFormat::pretty, OutputFormat::terse, OutputFormat::json,
                                         OutputFormat::junit));

}  // namespace
}  // namespace nv::runner::selftest

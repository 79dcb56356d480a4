// The terse report's result characters: line breaking at 87, failures on
// lines of their own, notices in the middle of a line.
#include <gtest/gtest.h>

#include <deque>

#include "runner/report/piece_writer.hpp"
#include "runner/report/terse_writer.hpp"
#include "sample_run.hpp"

namespace nv::runner::selftest {
namespace {

using runner::CompletedTest;
using runner::ResultKind;

// Feeds results to a terse writer whose output lands in a string, then compares that string
// exactly. A test calls start first, which gives the writer the total and drops the opening line.
// Each result then goes to the writer and is recorded in state_, so the state is ready for
// run_finish when a test checks the closing lines. The column, meaning how many characters stand
// on the current line, and the progress count are separate numbers, and several tests exist to
// keep them apart.
class TerseRun : public testing::Test {
protected:
    TerseRun() : writer_(runner::PieceWriter(std::make_unique<runner::StringOutput>(text_)), false) {}

    void start(std::size_t total) {
        state_.total = total;
        writer_.run_start(total, std::nullopt);
        text_.clear();  // the opening line is the pretty one, checked elsewhere
    }

    // The CompletedTest dies at the end of the call, but the entry it points to stays in entries_
    // for the life of the fixture. The default name does for passes, which print a character and
    // no name.
    void result(ResultKind kind, const char* name = "t") {
        const auto& e = entries_.emplace_back(make_entry(name));
        CompletedTest test;
        test.entry = &e;
        test.result.kind = kind;
        writer_.test_result(test);
        state_.record(test);
    }

    void results(std::size_t count, ResultKind kind) {
        for (std::size_t i = 0; i < count; ++i) result(kind);
    }

    // Declared before writer_, because the writer's output refers to this string: it has to be
    // built first and destroyed last.
    std::string text_;
    runner::TerseWriter writer_;
    runner::RunState state_;
    std::deque<runner::TestEntry> entries_;  // stable addresses for the results
};

TEST_F(TerseRun, BreaksTheLineAfter87Characters) {
    start(200);
    results(200, ResultKind::ok);
    // 200 results are 87 + 87 + 26. The two full lines get their counter, and the last 26
    // characters stay on an open line because the run is not finished here.
    const std::string line(87, '.');
    EXPECT_EQ(text_, line + " 87/200\n" + line + " 174/200\n" + std::string(26, '.'));
}

TEST_F(TerseRun, IgnoredTestsCountAsCharactersToo) {
    start(90);
    results(86, ResultKind::ok);
    // This is the 87th character, so the counter follows the "i" directly and the next pass opens
    // a new line.
    result(ResultKind::ignored);
    result(ResultKind::ok);
    EXPECT_EQ(text_, std::string(86, '.') + "i 87/90\n.");
}

TEST_F(TerseRun, FailureAfterFivePassesStandsOnItsOwnLine) {
    start(22);
    results(5, ResultKind::ok);
    // The open line is closed first, with a counter of 5 that leaves out the failure itself. The
    // two passes afterwards start a fresh line.
    result(ResultKind::failed, "native_deliver");
    results(2, ResultKind::ok);
    EXPECT_EQ(text_, "..... 5/22\nnative_deliver --- FAILED\n..");
}

TEST_F(TerseRun, EveryKindOfFailureGetsTheFailureLine) {
    // Each failure finds an empty line, so no counter comes in front. A time failure gets the same
    // wording as the others.
    start(3);
    result(ResultKind::failed, "a");
    result(ResultKind::failed_with_message, "b");
    result(ResultKind::time_failed, "c");
    EXPECT_EQ(text_, "a --- FAILED\nb --- FAILED\nc --- FAILED\n");
}

TEST_F(TerseRun, FailureCountsTowardsTheProgressButNotTheColumn) {
    start(100);
    // The failure is result 1 but adds nothing to the column, so the line breaks after 87 dots
    // with the count at 88.
    result(ResultKind::failed, "first");
    results(87, ResultKind::ok);
    EXPECT_EQ(text_, "first --- FAILED\n" + std::string(87, '.') + " 88/100\n");
}

TEST_F(TerseRun, FailureRightAfterAFullLineNeedsNoExtraProgress) {
    start(100);
    // The 87th pass has already written " 87/100" and the line break, so the failure must not
    // write a second counter.
    results(87, ResultKind::ok);
    result(ResultKind::failed, "x");
    EXPECT_EQ(text_, std::string(87, '.') + " 87/100\nx --- FAILED\n");
}

TEST_F(TerseRun, LongRunningNoticeLandsMidLineWithoutMovingTheColumn) {
    start(100);
    results(3, ResultKind::ok);
    const runner::TestEntry slow = make_entry("slow_one");
    // The notice ends its own line, yet the column stays at 3: only 84 more dots are needed to
    // reach 87.
    writer_.long_running(slow);
    results(84, ResultKind::ok);
    EXPECT_EQ(text_, "...test slow_one has been running for over 60 seconds\n" + std::string(84, '.') + " 87/100\n");
}

TEST_F(TerseRun, SingleIgnoredTestWithReasonGetsItsMessageLine) {
    // Built by hand because result() has no way to pass the ignore reason, which run_finish must
    // repeat after the summary.
    start(1);
    const runner::TestEntry& e = entries_.emplace_back(
        make_entry("lonely", 1, "not today"));
    CompletedTest test;
    test.entry = &e;
    test.result.kind = ResultKind::ignored;
    writer_.test_result(test);
    state_.record(test);
    text_.clear();
    EXPECT_TRUE(writer_.run_finish(state_));
    EXPECT_EQ(text_,
              "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n"
              "test: lonely, ignore_message: not today\n\n");
}

TEST_F(TerseRun, FailuresHeadingIsWrittenEvenWhenOnlyTimeFailuresHappened) {
    start(1);
    // The time failure counts as failed in the summary, yet neither failures heading has a name
    // below it.
    result(ResultKind::time_failed, "too_slow");
    text_.clear();
    EXPECT_FALSE(writer_.run_finish(state_));
    EXPECT_EQ(text_,
              "\nfailures:\n\nfailures:\n"
              "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n");
}

}  // namespace
}  // namespace nv::runner::selftest

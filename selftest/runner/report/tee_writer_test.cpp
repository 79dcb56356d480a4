// The tee in front of the report and the log file: every event reaches every
// writer, in the order the writers were given, and the run's outcome needs
// every writer's agreement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/report/tee_writer.hpp"
#include "sample_run.hpp"

namespace nv::runner::selftest {
namespace {

using runner::ReportWriter;
using runner::TeeWriter;

// Notes each event it hears as "NAME:event[:detail]" in a shared journal.
class Recorder final : public ReportWriter {
public:
    // The journal is held by reference, so the vector must outlive the recorder. Recorders in one
    // test share the same vector, and that is what makes the order between writers visible. The
    // succeeds flag has one use: it is the answer run_finish gives.
    Recorder(std::string name, std::vector<std::string>& journal, bool succeeds = true)
        : name_(std::move(name)), journal_(journal), succeeds_(succeeds) {}

    void discovery_start() override { note("discovery_start"); }
    void test_discovered(const runner::TestEntry& entry, std::string_view kind_word) override {
        note("discovered:" + std::string(entry.name) + ":" + std::string(kind_word));
    }
    void discovery_finish(const runner::DiscoveryCounts& counts) override {
        note("discovery_finish:" + std::to_string(counts.tests));
    }
    void run_start(std::size_t test_count, std::optional<std::uint64_t> seed) override {
        // An absent seed is written as "none", while a seed of 0 would still be written as "0".
        // The call run_start(2, 7) becomes "run_start:2:7".
        note("run_start:" + std::to_string(test_count) + ":" + (seed ? std::to_string(*seed) : "none"));
    }
    void test_start(const runner::TestEntry& entry) override { note("start:" + std::string(entry.name)); }
    void long_running(const runner::TestEntry& entry) override { note("long:" + std::string(entry.name)); }
    void test_result(const runner::CompletedTest& test) override { note("result:" + std::string(test.entry->name)); }
    bool run_finish(const runner::RunState& state) override {
        // The event is noted before the answer is given, so a recorder that reports failure still
        // leaves proof that it was called.
        note("run_finish:" + std::to_string(state.failed));
        return succeeds_;
    }

private:
    void note(const std::string& event) { journal_.push_back(name_ + ":" + event); }

    std::string name_;
    std::vector<std::string>& journal_;
    bool succeeds_;
};

TEST(TeeWriter, EveryEventReachesEachWriterInTheGivenOrder) {
    std::vector<std::string> journal;
    Recorder first("first", journal);
    Recorder second("second", journal);
    // The null pointer between the two writers has to be skipped: the expected journal holds two
    // entries per event and nothing for the gap.
    TeeWriter tee({&first, nullptr, &second});

    tee.discovery_start();
    tee.test_discovered(passing_entry, "test");
    tee.discovery_finish({.tests = 1, .benchmarks = 0, .ignored = 0});
    tee.run_start(2, 7);
    tee.test_start(passing_entry);
    tee.long_running(passing_entry);
    // Only the entry is filled in, because Recorder reads nothing else from a completed test.
    runner::CompletedTest done;
    done.entry = &passing_entry;
    tee.test_result(done);
    runner::RunState state;
    // Three failed tests do not make run_finish false here. The tee's answer comes from its
    // writers, and both recorders say true.
    state.failed = 3;
    EXPECT_TRUE(tee.run_finish(state));

    // Comparing the whole vector pins the number of calls, their details and the interleaving:
    // both writers hear one event before either hears the next.
    const std::vector<std::string> expected = {
        "first:discovery_start",          "second:discovery_start",
        "first:discovered:sample_passes:test", "second:discovered:sample_passes:test",
        "first:discovery_finish:1",       "second:discovery_finish:1",
        "first:run_start:2:7",            "second:run_start:2:7",
        "first:start:sample_passes",      "second:start:sample_passes",
        "first:long:sample_passes",       "second:long:sample_passes",
        "first:result:sample_passes",     "second:result:sample_passes",
        "first:run_finish:3",             "second:run_finish:3"};
    EXPECT_EQ(journal, expected);
}

// The first two fields are what the recorders answer, the third is what the tee must answer: the
// logical AND of the two.
struct FinishCase {
    bool first_succeeds;
    bool second_succeeds;
    bool run_succeeds;
};

class TeeRunFinish : public testing::TestWithParam<FinishCase> {};

TEST_P(TeeRunFinish, SucceedsOnlyWhenEveryWriterDoesAndEveryWriterHearsIt) {
    std::vector<std::string> journal;
    Recorder first("first", journal, GetParam().first_succeeds);
    Recorder second("second", journal, GetParam().second_succeeds);
    TeeWriter tee({&first, &second});
    EXPECT_EQ(tee.run_finish(runner::RunState{}), GetParam().run_succeeds);
    // This is what rules out a short circuit. With {false, true, false}, stopping at the first
    // false would leave a single entry, and the second writer would never learn that the run had
    // ended.
    EXPECT_EQ(journal, (std::vector<std::string>{"first:run_finish:0", "second:run_finish:0"}));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, TeeRunFinish,
                         testing::Values(FinishCase{true, true, true}, FinishCase{false, true, false},
                                         FinishCase{true, false, false}, FinishCase{false, false, false}));

}  // namespace
}  // namespace nv::runner::selftest

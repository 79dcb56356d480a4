// The steps a test takes with a poll child, on our child helper: the start
// and the wait as must-succeed steps, the bounded wait, the stop by force
// and letting the child go.
#include "context/capture.hpp"
#include "harness/poll_child.hpp"
#include "build_paths.hpp"
#include "platform/tempdir.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace nv::harness {
namespace {

using namespace nv::context;

using std::chrono::milliseconds;
using std::chrono::seconds;

class PollChildSteps : public testing::Test {
protected:
    platform::TempDir home = platform::TempDir::create("nv-poll-child-test-");
    PollChild start(std::vector<std::string> args) {
        return PollChild::start_or_throw(NV_CHILD_HELPER, HomePath(home.path()), std::move(args));
    }
};

// What a failing step raised, with the captured failure notice kept out of
// the test's own output.
struct Raised {
    std::string message;
    CheckLocation location;
};

template <class Body>
Raised raised_by(Body body) {
    std::string captured;
    enter_test_thread("poll_child_test", &captured);
    Raised raised;
    try {
        body();
        ADD_FAILURE() << "the step should have failed";
    } catch (const TestFailure& failure) {
        raised = {failure.message(), failure.location()};
    }
    leave_capture();
    return raised;
}

TEST_F(PollChildSteps, LaunchAndWaitGiveTheChildsOutput) {
    PollChild child = PollChild::launch(NV_CHILD_HELPER, HomePath(home.path()), {"newline"}, "failed to spawn poll");
    const Outcome output = child.wait_with_output("failed to wait for poll");
    EXPECT_EQ(output.stdout_bytes, "\n");
    EXPECT_TRUE(output.status.success());
}

TEST_F(PollChildSteps, ALaunchThatCannotStartFailsWithItsStartMessageAtTheCaller) {
    unsigned line = 0;
    const Raised raised = raised_by([&] {
        line = __LINE__ + 1;
        PollChild::launch("/nonexistent/definitely/not/vesk", HomePath(home.path()), {"poll", "x"},
                          "failed to spawn poll");
    });
    const std::string start = "failed to spawn poll: ";
    EXPECT_EQ(raised.message.substr(0, start.size()), start) << raised.message;
    EXPECT_GT(raised.message.size(), start.size()) << "the error follows the start message";
    EXPECT_EQ(raised.location.file, "selftest/harness/poll_child_test.cpp");
    EXPECT_EQ(raised.location.line, line);
}

TEST_F(PollChildSteps, WaitWithinGivesTheStatusOfAChildThatEndsInTheWindow) {
    PollChild child = start({"exit", "3"});
    const auto status = child.wait_within(seconds(60), milliseconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code_or_minus_one(), 3);
}

TEST_F(PollChildSteps, WaitWithinIsEmptyWhenTheWindowClosesWithTheChildRunning) {
    PollChild child = start({"sleep", "60000"});
    EXPECT_FALSE(child.wait_within(milliseconds(200), milliseconds(50)).has_value());
    EXPECT_FALSE(child.try_wait().has_value()) << "the bounded wait leaves the child running";
    child.stop();
}

// Once the window is over no question is asked, not even of a child that
// is known to have ended.
TEST_F(PollChildSteps, WaitWithinAsksNothingOnceTheWindowIsOver) {
    PollChild child = start({"exit", "3"});
    child.wait();
    EXPECT_FALSE(child.wait_within(milliseconds(0), milliseconds(10)).has_value());
    EXPECT_TRUE(child.wait_within(seconds(60), milliseconds(10)).has_value());
}

TEST_F(PollChildSteps, StopEndsARunningChildByForceAndWaitsForIt) {
    PollChild child = start({"sleep", "60000"});
    child.stop();
    const auto status = child.try_wait();
    ASSERT_TRUE(status.has_value()) << "stop returns once the child has ended";
    EXPECT_EQ(status->code_or_minus_one(), NV_KILLED_EXIT_CODE);
}

TEST_F(PollChildSteps, StopLeavesAnEndedChildsStatusAlone) {
    PollChild child = start({"exit", "3"});
    child.wait();
    child.stop();
    EXPECT_EQ(child.try_wait()->code_or_minus_one(), 3);
}

TEST_F(PollChildSteps, LetGoClosesTheTestsPipes) {
    PollChild child = start({"silent"});
    ASSERT_TRUE(child.stdout_pipe().is_open());
    child.let_go();
    EXPECT_FALSE(child.stdout_pipe().is_open());
    EXPECT_FALSE(child.stderr_pipe().is_open());
}

}  // namespace
}  // namespace nv::harness

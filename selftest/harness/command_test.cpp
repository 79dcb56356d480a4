// Running a command to completion: streams, exit codes, stdin feeding, and
// the must-succeed step around it.
#include "harness/command.hpp"

#include "child_helper_command.hpp"
#include "harness/checks.hpp"

#include <array>
#include <gtest/gtest.h>
#include <system_error>

namespace nv::harness {
namespace {

using namespace nv::context;

constexpr auto helper = child_helper_command;

TEST(RunToCompletion, ChildThatWritesNothingGivesEmptyStreams) {
    Outcome out = run_to_completion(helper({"silent"}));
    EXPECT_EQ(out.exit_code(), 0);
    EXPECT_TRUE(out.stdout_bytes.empty());
    EXPECT_TRUE(out.stderr_bytes.empty());
    EXPECT_EQ(out.stdout_text(), "");
}

TEST(RunToCompletion, OneLineFeedIsNotEmpty) {
    Outcome out = run_to_completion(helper({"newline"}));
    EXPECT_EQ(out.stdout_bytes, "\n");
}

TEST(RunToCompletion, InvalidUtf8BecomesReplacementAroundANeedle) {
    // "ab" 0xFF "READY:x" 0xC3 (truncated sequence) "z"
    Outcome out = run_to_completion(helper({"bytes", "6162ff52454144593a78c37a"}));
    EXPECT_EQ(out.stdout_bytes, "ab\xff" "READY:x\xc3z");
    EXPECT_EQ(out.stdout_text(), "ab\xEF\xBF\xBD" "READY:x\xEF\xBF\xBDz");
    EXPECT_NE(out.stdout_text().find("READY:x"), std::string::npos);
}

TEST(RunToCompletion, ExitCodeIsPassedThrough) { EXPECT_EQ(run_to_completion(helper({"exit", "7"})).exit_code(), 7); }

TEST(RunToCompletion, ChildEndedWithoutExitCodeGivesMinusOne) {
    Outcome out = run_to_completion(helper({"abort"}));
    EXPECT_EQ(out.exit_code(), NV_ABORT_EXIT_CODE);
}

TEST(RunToCompletion, ChildThatNeverReadsALargeStdinStillEnds) {
    Command command = helper({"ignore-stdin"});
    command.stdin_bytes(std::string(16 * 1024 * 1024, 'y'));
    EXPECT_EQ(run_to_completion(command).exit_code(), 0);
}

TEST(RunToCompletion, StdinTextReachesTheChildByteForByte) {
    Command command = helper({"echo-stdin"});
    command.stdin_bytes(std::string("hello\r\nworld\0tail", 17));
    EXPECT_EQ(run_to_completion(command).stdout_bytes, std::string("hello\r\nworld\0tail", 17));
}

TEST(RunToCompletion, WithoutStdinTextTheChildReadsEndOfFile) {
    Outcome out = run_to_completion(helper({"echo-stdin"}));
    EXPECT_EQ(out.exit_code(), 0);
    EXPECT_TRUE(out.stdout_bytes.empty());
}

TEST(RunToCompletion, LargeOutputOnBothStreamsAtOnceDoesNotDeadlock) {
    constexpr std::size_t size = 64 * 1024 * 1024;
    Outcome out = run_to_completion(helper({"flood", std::to_string(size)}));
    EXPECT_EQ(out.exit_code(), 0);
    EXPECT_EQ(out.stdout_bytes.size(), size);
    EXPECT_EQ(out.stderr_bytes.size(), size);
    // Byte k of each stream is '!' + (k mod 251) mod 94: a piece lost,
    // doubled or out of order anywhere shows as a mismatch.
    for (const platform::ByteBuffer* stream : {&out.stdout_bytes, &out.stderr_bytes}) {
        const std::string_view bytes = stream->view();
        std::size_t first_wrong = bytes.size();
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            if (bytes[k] != static_cast<char>('!' + k % 251 % 94)) {
                first_wrong = k;
                break;
            }
        }
        EXPECT_EQ(first_wrong, bytes.size()) << "the first byte that differs from the flood's";
    }
}

TEST(RunToCompletion, MissingProgramFailsTheMustSucceedStepWithItsContext) {
    Command command("/nonexistent/definitely/not/vesk");
    command.arg("list");
    try {
        must("failed to run vesk list", [&] { return run_to_completion(command); });
        FAIL() << "a missing program must fail the step";
    } catch (const TestFailure& failure) {
        EXPECT_EQ(failure.message().rfind("failed to run vesk list: ", 0), 0u) << failure.message();
        EXPECT_NE(failure.message().find("os error"), std::string::npos) << failure.message();
    }
}

// A helper thread that cannot start (the system is out of threads) fails
// the run with that error and never leaves it waiting: the child, which
// reads its input to the end before it writes, must still get to its end.
class HelperThatCannotStart : public ::testing::TestWithParam<int> {};

TEST_P(HelperThatCannotStart, FailsTheRunInsteadOfHangingIt) {
    int starts = 0;
    const detail::StartHelper start = [&](std::function<void()> body) {
        if (++starts == GetParam())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
        return platform::Thread::start("nv-test-helper", std::move(body));
    };
    Command command = helper({"echo-stdin"}).stdin_bytes("input the child waits for");
    try {
        detail::run_to_completion(command, start);
        FAIL() << "ran to completion without helper " << GetParam();
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::resource_unavailable_try_again) << error.what();
    }
    EXPECT_EQ(starts, GetParam());
}

// The helpers start in this order: stdout reader, stderr reader, writer.
INSTANTIATE_TEST_SUITE_P(Failing, HelperThatCannotStart, ::testing::Values(1, 2, 3),
                         [](const auto& info) {
                             return std::string(std::array{"stdout_reader", "stderr_reader", "writer"}[info.param - 1]);
                         });

// Where the process takes no interrupts (as here), nothing stands between a
// child's end and the test that asks for it, however the child ended.
TEST(ChildEnd, ReachesTheAskerAsItIsWhereNoInterruptsAreTaken) {
    platform::Process running = platform::Process::start({NV_CHILD_HELPER, {"sleep", "60000"}, {}});
    EXPECT_FALSE(exit_if_ended(running).has_value()) << "a child that runs has not ended";
    running.kill();
    EXPECT_EQ(wait_for_exit(running).code_or_minus_one(), NV_KILLED_EXIT_CODE);

    platform::Process ending = platform::Process::start({NV_CHILD_HELPER, {"exit", "5"}, {}});
    EXPECT_EQ(wait_for_exit(ending).code_or_minus_one(), 5);
}

}  // namespace
}  // namespace nv::harness

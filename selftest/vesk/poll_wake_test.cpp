// The built vesk in separate processes: a poll waiting in one process is
// woken by a normal send from another, and left alone by a deferred one; a
// body piped in arrives byte for byte. Each with a home of a short name and
// one of a long name, which puts every inbox past Windows's old path limit.
#include "vesk_home.hpp"

#include "common/deadline.hpp"
#include "platform/file_system.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace vesk {
namespace {

using selftest::VeskHome;
using selftest::wait_at_most;

// Generous guards against a hang; these tests never judge speed.
constexpr std::chrono::milliseconds hang_guard{20000};

class PollWake : public ::testing::TestWithParam<std::size_t> {
protected:
    // Runs vesk to its end with `input` on standard input. Both output
    // streams are read at once, so a child that fills either pipe first
    // cannot stall the test.
    nv::harness::Outcome run_vesk(const std::vector<std::string>& args, const std::string& input) {
        return nv::harness::run_to_completion(home.command(args).stdin_bytes(input));
    }

    // Succeeds once the poll child has recorded itself as the perch's
    // owner, which it does only after its watch has started; fails with the
    // child's own words if it ends first.
    ::testing::AssertionResult wait_until_polling(const std::string& id, nv::platform::Process& poll) {
        std::optional<nv::platform::ExitStatus> ended;
        const bool polling = nv::common::wait_until(
            [&] { return (ended = poll.try_wait()).has_value() || home.polled(id, poll.id()); }, hang_guard,
            std::chrono::milliseconds(2));
        if (ended) {
            std::error_code error;
            return ::testing::AssertionFailure() << "the poll ended early (" << ended->describe()
                                                 << "): " << poll.stderr_pipe().read_to_end(error);
        }
        if (polling) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the poll never took over its perch";
    }

    VeskHome home{GetParam()};
};

TEST_P(PollWake, ANormalSendWakesAWaitingPoll) {
    auto poll = home.spawn({"poll", "parent", "--setup", "--once"});
    poll.stdin_pipe().close();
    ASSERT_TRUE(wait_until_polling("parent", poll));

    const nv::harness::Outcome sent = run_vesk({"send", "parent", "notifier"}, "REAL_MESSAGE\n");
    ASSERT_EQ(sent.exit_code(), 0) << sent.stderr_text();
    EXPECT_NE(sent.stderr_text().find("SENT:parent"), std::string::npos) << sent.stderr_text();

    const auto status = wait_at_most(poll, hang_guard);
    ASSERT_TRUE(status.has_value()) << "the poll did not wake";
    EXPECT_EQ(status->code_or_minus_one(), 0);
    std::error_code error;
    EXPECT_EQ(poll.stdout_pipe().read_to_end(error), "REAL_MESSAGE\n__REPLY_TO__:notifier\n");
}

TEST_P(PollWake, ADeferredSendDoesNotWakeAWaitingPollButTravelsWithTheNextWake) {
    auto poll = home.spawn({"poll", "parent", "--setup", "--once"});
    poll.stdin_pipe().close();
    ASSERT_TRUE(wait_until_polling("parent", poll));

    const nv::harness::Outcome deferred = run_vesk({"send", "parent", "notifier", "--deferred"}, "DEFERRED_NOTICE\n");
    ASSERT_EQ(deferred.exit_code(), 0) << deferred.stderr_text();
    // Give a wrongly woken poll the chance to show it. A correct poll stays
    // put however long this is, so the pause cannot make the test fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(poll.try_wait().has_value()) << "the deferred send ended the poll";
    EXPECT_EQ(VeskHome::file_names(home.perch("parent") / "inbox").size(), 1u);

    const nv::harness::Outcome normal = run_vesk({"send", "parent", "notifier"}, "REAL_MESSAGE\n");
    ASSERT_EQ(normal.exit_code(), 0) << normal.stderr_text();
    const auto status = wait_at_most(poll, hang_guard);
    ASSERT_TRUE(status.has_value()) << "the normal send did not wake the poll";
    EXPECT_EQ(status->code_or_minus_one(), 0);
    std::error_code error;
    EXPECT_EQ(poll.stdout_pipe().read_to_end(error),
              "DEFERRED_NOTICE\n__REPLY_TO__:notifier\nREAL_MESSAGE\n__REPLY_TO__:notifier\n");
    EXPECT_TRUE(VeskHome::file_names(home.perch("parent") / "inbox").empty());
}

TEST_P(PollWake, StoppingThePerchEndsAPollInAnotherProcess) {
    auto poll = home.spawn({"poll", "lonely", "--setup"});
    poll.stdin_pipe().close();
    ASSERT_TRUE(wait_until_polling("lonely", poll));

    const nv::harness::Outcome stopped = run_vesk({"stop", "lonely"}, "");
    ASSERT_EQ(stopped.exit_code(), 0) << stopped.stderr_text();
    const auto status = wait_at_most(poll, hang_guard);
    ASSERT_TRUE(status.has_value()) << "the poll outlived its perch";
    EXPECT_EQ(status->code_or_minus_one(), 0);
    std::error_code error;
    EXPECT_EQ(poll.stdout_pipe().read_to_end(error), "");
    EXPECT_FALSE(nv::platform::entry_exists(home.perch("lonely")));
}

// A body from a pipe or a file is data, whatever it holds: bytes of another
// code page, a Ctrl+Z, "\r\n" line ends, a NUL. Only text typed at a
// console is read as characters (as UTF-16 on Windows).
TEST_P(PollWake, ABodyFromAPipeArrivesByteForByte) {
    const std::string body("cp437 \x84\x94\x81 \xee\r\nctrl-z \x1a then more\r\nnul \0 end\n", 43);
    ASSERT_EQ(run_vesk({"setup", "bytes"}, "").exit_code(), 0);
    const nv::harness::Outcome sent = run_vesk({"send", "bytes", "sender"}, body);
    ASSERT_EQ(sent.exit_code(), 0) << sent.stderr_text();
    const nv::harness::Outcome polled = run_vesk({"poll", "bytes", "--once"}, "");
    ASSERT_EQ(polled.exit_code(), 0) << polled.stderr_text();
    EXPECT_EQ(polled.stdout_bytes.view(), body + "__REPLY_TO__:sender\n");
}

INSTANTIATE_TEST_SUITE_P(Homes, PollWake, ::testing::Values(std::size_t{0}, std::size_t{200}),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return info.param == 0 ? std::string("short_name") : std::string("long_name");
                         });

}  // namespace
}  // namespace vesk

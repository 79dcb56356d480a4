// Process facts by id: above all, that an id together with its start time
// names one running process, and that an ended one has no start time.
#include "platform/process_info.hpp"
#include "common/deadline.hpp"
#include "platform/system.hpp"

#include "probe.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace nv::platform {
namespace {

// Beyond what Linux hands out, and not a multiple of four, which is all
// Windows hands out.
constexpr long long unused_pid = 0x7ffffffe;

TEST(ProcessStartTime, IsTheSameEachTimeForARunningProcess) {
    const auto own = process_start_time(current_process_id());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(process_start_time(current_process_id()), own);
}

TEST(ProcessStartTime, IsNothingForIdsThatNameNoProcess) {
    for (const long long pid : {0LL, -1LL, unused_pid}) {
        EXPECT_EQ(process_start_time(pid), std::nullopt) << pid;
    }
}

TEST(ProcessStartTime, IsGoneOnceAChildEndsEvenBeforeItIsWaitedFor) {
    StartOptions launch;
    launch.program = NV_PLATFORM_PROBE;
    launch.args = {"hold"};
    launch.stderr_mode = Stdio::inherit;
    Process child = Process::start(launch);
    const auto start = process_start_time(child.id());
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(process_start_time(child.id()), start);

    // Ending its input ends the child. Nothing announces the moment it has
    // ended without also waiting for it, so the answer is asked for until
    // it changes; the limit only guards against a hang.
    child.stdin_pipe().close();
    std::error_code ignored;
    child.stdout_pipe().read_to_end(ignored);
    common::wait_until([&] { return !process_start_time(child.id()); }, std::chrono::seconds(20),
                       std::chrono::milliseconds(5));
    EXPECT_EQ(process_start_time(child.id()), std::nullopt);
    EXPECT_TRUE(child.wait().success());
}

// An id and its start name one process: another start, an id that names no
// process, and a child that has ended are not it.
TEST(ProcessStillRuns, OnlyForTheRunningProcessOfThatIdAndStart) {
    const long long own = current_process_id();
    const auto start = process_start_time(own);
    ASSERT_TRUE(start.has_value());
    EXPECT_TRUE(process_still_runs(own, *start));
    EXPECT_FALSE(process_still_runs(own, *start + 1));
    EXPECT_FALSE(process_still_runs(unused_pid, *start));
    EXPECT_FALSE(process_still_runs(0, 0));

    StartOptions launch;
    launch.program = NV_PLATFORM_PROBE;
    launch.args = {"exit", "0"};
    launch.stderr_mode = Stdio::inherit;
    Process child = Process::start(launch);
    const long long child_id = child.id();
    const auto child_start = process_start_time(child_id);
    ASSERT_TRUE(child.wait().success());
    // The child may have ended before its start was asked for; either way it
    // runs no more.
    EXPECT_FALSE(process_still_runs(child_id, child_start.value_or(0)));
}

}  // namespace
}  // namespace nv::platform

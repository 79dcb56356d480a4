// Threads: the body runs on a thread of its own, with the stack it asked
// for (or the system's usual one), join tells a normal end from an escaped
// exception, and a ScopedThread is over when its scope is.
#include "platform/thread.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>
#include <thread>

// Kept out of line, so that each frame below really is a frame of its own.
// MSVC spells it its own way (and warns about an attribute it does not know).
#if defined(_MSC_VER) && !defined(__clang__)
#define NV_NOINLINE __declspec(noinline)
#else
#define NV_NOINLINE [[gnu::noinline]]
#endif

namespace nv::platform {
namespace {

TEST(Thread, BodyRunsOnAnotherThreadAndJoinReportsANormalEnd) {
    std::atomic<unsigned long long> body_thread_id{0};
    Thread thread = Thread::start("nv-thread-test", 256 * 1024, [&] { body_thread_id = current_thread_id(); });
    EXPECT_TRUE(thread.joinable());
    EXPECT_TRUE(thread.join());
    EXPECT_FALSE(thread.joinable());
    EXPECT_NE(body_thread_id.load(), 0u);
    EXPECT_NE(body_thread_id.load(), current_thread_id());
}

TEST(Thread, JoinReportsAnEscapedException) {
    Thread thread = Thread::start("nv-thread-throws", 256 * 1024, [] { throw std::runtime_error("body failed"); });
    EXPECT_FALSE(thread.join());
}

// Uses most of an 8 MiB frame: only a thread that really got the 16 MiB it
// asked for gets through (the usual default is 1 to 8 MiB), any other
// crashes the test program.
NV_NOINLINE int use_big_frame() {
    volatile char frame[8 * 1024 * 1024];
    for (std::size_t i = 0; i < sizeof frame; i += 4096) frame[i] = static_cast<char>(i / 4096);
    return frame[5 * 4096];
}

TEST(Thread, GetsTheStackSizeItAskedFor) {
    std::atomic<int> seen{-1};
    Thread thread = Thread::start("nv-thread-stack", 16 * 1024 * 1024, [&] { seen = use_big_frame(); });
    ASSERT_TRUE(thread.join());
    EXPECT_EQ(seen.load(), 5);
}

// Half a MiB of frame: far beyond the smallest stack a system allows
// (16 KiB on Linux), well within the usual default (1 MiB or more).
NV_NOINLINE int use_half_a_mebibyte() {
    volatile char frame[512 * 1024];
    for (std::size_t i = 0; i < sizeof frame; i += 4096) frame[i] = static_cast<char>(i / 4096);
    return frame[3 * 4096];
}

TEST(Thread, WithoutAStackSizeGetsTheSystemsUsualStack) {
    std::atomic<int> seen{-1};
    Thread thread = Thread::start("nv-thread-default", [&] { seen = use_half_a_mebibyte(); });
    ASSERT_TRUE(thread.join());
    EXPECT_EQ(seen.load(), 3);
}

// More stack than the address space holds: a stack no thread can get, told
// apart from a limit on threads (which the runner waits out on its main
// thread) by its own kind.
TEST(Thread, AStackNoThreadCanGetIsNotEnoughMemory) {
    std::atomic<bool> ran{false};
    try {
        Thread thread = Thread::start("nv-thread-huge", std::size_t{1000000000000000}, [&] { ran = true; });
        thread.join();
        ADD_FAILURE() << "a thread got a stack of 10^15 bytes";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::not_enough_memory) << error.what();
    }
    EXPECT_FALSE(ran.load());
}

TEST(ScopedThread, HasEndedWhenItsScopeEnds) {
    std::atomic<bool> body_done{false};
    {
        ScopedThread helper(Thread::start("nv-thread-scoped", [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            body_done = true;
        }));
    }
    EXPECT_TRUE(body_done.load());
}

TEST(ScopedThread, JoinTellsAnEscapedExceptionAndTheScopeEndStillWorks) {
    ScopedThread helper(Thread::start("nv-thread-scoped-throws", [] { throw std::runtime_error("body failed"); }));
    EXPECT_FALSE(helper.join());
}

TEST(Thread, DistinctThreadsHaveDistinctIds) {
    std::atomic<unsigned long long> first{0}, second{0};
    // Both run at the same time, so the system cannot reuse one id.
    std::atomic<int> arrived{0};
    auto body = [&](std::atomic<unsigned long long>& id) {
        return [&] {
            id = current_thread_id();
            ++arrived;
            while (arrived.load() < 2) {
            }
        };
    };
    Thread a = Thread::start("nv-thread-a", 256 * 1024, body(first));
    Thread b = Thread::start("nv-thread-b", 256 * 1024, body(second));
    ASSERT_TRUE(a.join());
    ASSERT_TRUE(b.join());
    EXPECT_NE(first.load(), second.load());
}

}  // namespace
}  // namespace nv::platform

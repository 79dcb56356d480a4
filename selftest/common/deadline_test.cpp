// wait_until asks until the answer is yes or the limit has passed, and always
// asks at least once. No case here depends on how fast the machine is: the
// limits are either zero or far beyond what the asking needs.
#include "common/deadline.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace nv::common {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

const Deadline already_passed(WaitClock::time_point::min());

TEST(WaitUntil, StopsAskingAtTheFirstYes) {
    struct Case {
        const char* label;
        int yes_on_ask;
    };
    for (const Case c : {Case{"at_once", 1}, Case{"third_ask", 3}}) {
        int asked = 0;
        EXPECT_TRUE(wait_until([&] { return ++asked == c.yes_on_ask; }, hours(1), milliseconds(0))) << c.label;
        EXPECT_EQ(asked, c.yes_on_ask) << c.label;
    }
}

TEST(WaitUntil, AsksOnceEvenWithNoTimeLeft) {
    int asked = 0;
    EXPECT_TRUE(wait_until([&] { return ++asked == 1; }, milliseconds(0), milliseconds(0)));
    EXPECT_EQ(asked, 1);
}

TEST(WaitUntil, GivesUpOnANoOnceTheLimitHasPassed) {
    int asked = 0;
    EXPECT_FALSE(wait_until([&] { ++asked; return false; }, milliseconds(0), milliseconds(0)));
    EXPECT_EQ(asked, 1);
    asked = 0;
    EXPECT_FALSE(wait_until([&] { ++asked; return false; }, milliseconds(20), milliseconds(1)));
    EXPECT_GE(asked, 1);
}

TEST(Deadline, HasPassedOnlyOnceItsMomentHasCome) {
    EXPECT_TRUE(already_passed.passed());
    EXPECT_TRUE(Deadline::in(milliseconds(0)).passed());
    EXPECT_FALSE(Deadline::in(hours(1)).passed());
}

TEST(Pace, DoublesEachPauseUpToTheLongest) {
    Pace growing(milliseconds(1), milliseconds(100));
    std::vector<long long> pauses;
    for (int i = 0; i < 10; ++i) pauses.push_back(std::chrono::duration_cast<milliseconds>(growing.next()).count());
    EXPECT_EQ(pauses, (std::vector<long long>{1, 2, 4, 8, 16, 32, 64, 100, 100, 100}));

    Pace steady(milliseconds(25));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(steady.next(), milliseconds(25));
}

// ask_until hands back an answer itself, not only whether it settled.
TEST(AskUntil, ReturnsTheFirstSettledAnswer) {
    int asked = 0;
    const int answer = ask_until([&] { return ++asked * 10; }, [](int value) { return value >= 30; },
                                 Deadline::in(hours(1)), Pace(milliseconds(0)));
    EXPECT_EQ(answer, 30);
    EXPECT_EQ(asked, 3);
}

// An attempt that has to be made is made once even with no time left, and
// its answer is what comes back; nothing is asked after it.
TEST(AskUntil, AsksOncePastTheDeadlineAndReturnsThatAnswer) {
    int asked = 0;
    const int answer = ask_until([&] { return ++asked; }, [](int) { return false; }, already_passed, Pace(hours(1)));
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(asked, 1) << "no pause and no second question once the deadline has passed";
}

TEST(LookUntil, LooksNotAtAllOnceTheDeadlineHasPassed) {
    int looked = 0;
    const auto seen = look_until(
        [&] {
            ++looked;
            return std::optional<int>(7);
        },
        already_passed, Pace(milliseconds(0)));
    EXPECT_FALSE(seen.has_value());
    EXPECT_EQ(looked, 0);
}

TEST(LookUntil, ReturnsTheFirstAnswerThatHoldsAValue) {
    int looked = 0;
    const auto seen = look_until(
        [&]() -> std::optional<int> {
            if (++looked < 3) return std::nullopt;
            return looked;
        },
        Deadline::in(hours(1)), Pace(milliseconds(0)));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, 3);
    EXPECT_EQ(looked, 3) << "no look after the first answer with a value";
}

TEST(LookUntil, IsEmptyWhenTheDeadlinePassesWithoutAValue) {
    const auto seen =
        look_until([] { return std::optional<int>(); }, Deadline::in(milliseconds(20)), Pace(milliseconds(1)));
    EXPECT_FALSE(seen.has_value());
}

// A look that found nothing is followed by its pause even when the look
// itself took the window past its deadline: only then is the clock read.
TEST(LookUntil, PausesAfterALookThatFoundNothingBeforeReadingTheClock) {
    int looked = 0;
    const auto started = WaitClock::now();
    const auto seen = look_until(
        [&] {
            ++looked;
            std::this_thread::sleep_for(milliseconds(40));
            return std::optional<int>();
        },
        Deadline::in(milliseconds(20)), Pace(milliseconds(60)));
    EXPECT_FALSE(seen.has_value());
    EXPECT_EQ(looked, 1);
    EXPECT_GE(WaitClock::now() - started, milliseconds(100)) << "the look's 40 ms and the pause's 60 ms";
}

}  // namespace
}  // namespace nv::common

// wait_until asks until the answer is yes or the limit has passed, and always
// asks at least once. No case here depends on how fast the machine is: the
// limits are either zero or far beyond what the asking needs.
#include "common/deadline.hpp"

#include <gtest/gtest.h>

namespace nv::common {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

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

}  // namespace
}  // namespace nv::common

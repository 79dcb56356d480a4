// Durations as reports write them.
#include <gtest/gtest.h>

#include <utility>

#include "runner/report/number_format.hpp"

namespace nv::runner::selftest {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// One duration with the text expected from each of the three formatters.
struct TimeCase {
    nanoseconds time;
    const char* test_time;   // three decimals
    const char* suite_time;  // two decimals
    const char* seconds;     // shortest round trip
};

class DurationFormats : public testing::TestWithParam<TimeCase> {};

TEST_P(DurationFormats, WriteEachForm) {
    EXPECT_EQ(runner::test_time_text(GetParam().time), GetParam().test_time);
    EXPECT_EQ(runner::suite_time_text(GetParam().time), GetParam().suite_time);
    EXPECT_EQ(runner::seconds_number(GetParam().time), GetParam().seconds);
}

// The rows probe rounding. 999999999ns carries up to "1.000s" in the rounded forms but keeps all
// nine digits as a number, and 1ns rounds away to "0.000s" yet stays "0.000000001". At two
// decimals 0.125 is exact in binary, so its tie goes to the even digit and gives 0.12. 60.005 has
// no exact binary form and is expected to give 60.01.
INSTANTIATE_TEST_SUITE_P(
    Table, DurationFormats,
    testing::Values(TimeCase{0ns, "0.000s", "0.00s", "0"},
                    TimeCase{500ms, "0.500s", "0.50s", "0.5"},
                    TimeCase{125ms, "0.125s", "0.12s", "0.125"},
                    TimeCase{2s, "2.000s", "2.00s", "2"},
                    TimeCase{1234567891ns, "1.235s", "1.23s", "1.234567891"},
                    TimeCase{1ns, "0.000s", "0.00s", "0.000000001"},
                    TimeCase{999999999ns, "1.000s", "1.00s", "0.999999999"},
                    TimeCase{3600s, "3600.000s", "3600.00s", "3600"},
                    TimeCase{100000000s, "100000000.000s", "100000000.00s", "100000000"},
                    TimeCase{60s + 5ms, "60.005s", "60.01s", "60.005"}));

// Seconds are written as plain decimals (never with an exponent) that name
// the nanoseconds exactly, however many digits that takes.
TEST(SecondsNumber, PlainDecimalOfTheNanoseconds) {
    // Zeros are kept or dropped by position: 7 ns needs eight of them after the point, while
    // 10000000000 ns loses its whole fraction, point included, and becomes "10".
    const std::pair<long long, const char*> cases[] = {
        {7LL, "0.000000007"},
        {123456789LL, "0.123456789"},
        {1000000001LL, "1.000000001"},
        {3333333333LL, "3.333333333"},
        {98765432109LL, "98.765432109"},
        {10000000000LL, "10"},
    };
    for (const auto& [ns, text] : cases) EXPECT_EQ(runner::seconds_number(nanoseconds(ns)), text) << ns << " ns";
}

}  // namespace
}  // namespace nv::runner::selftest

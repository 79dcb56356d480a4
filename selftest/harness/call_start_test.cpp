// The column rule of a failing check (harness/checks.hpp): from the column
// each compiler gives for a call, the column where the call begins. Lines
// are the suite's own forms; each row states where its call begins.
#include "harness/call_start.hpp"
#include "harness/suite_source.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nv::harness {
namespace {

struct CallCase {
    const char* form;
    std::string line;
    unsigned gxx;    // g++ 12: the opening parenthesis; a macro: its name
    unsigned clang;  // clang 19: where the call begins; a macro: its closing parenthesis
    unsigned msvc;   // MSVC: where the last part of the called name begins
    unsigned start;  // the rule: the call's first character
};

const CallCase call_cases[] = {
    {"plain call", R"(    check_eq(out.exit_code(), 0, "setup should exit 0");)", 13, 5, 5, 5},
    {"macro", R"(    check_bare(home.path().join(".plim/veskery/testid/ready").exists());)", 5, 71, 5, 5},
    {"macro, brackets in a string", R"(    check_bare(text == ")(" && other(1));)", 5, 40, 5, 5},
    {"after an if", R"(    if (!woken->success()) fail("poll should exit successfully; got: " + woken->describe());)", 32, 28,
     28, 28},
    {"qualified", R"(    auto poll = PollChild::launch(VESK_BIN, home.path(), {"poll", "p2ptest", "--setup", "--once"},)", 34,
     17, 28, 17},
    {"member", R"(    const std::string text = poll.wait_with_output("failed to wait for poll").stdout_text();)", 51, 30, 35,
     30},
    {"as an argument", R"(    IsolatedHome home(must([] { return nv::platform::TempDir::create("native_vesk-"); }));)", 27, 23,
     23, 23},
    {"a helper that hands its caller's location on", R"(    seed_perch(veskery, "testbird", "listener");)", 15, 5,
     5, 5},
    {"on a call's result", R"(    x = home.path().join("a").check(1);)", 36, 9, 31, 9},
    {"leading ::", R"(    ::nv::harness::check(ok, "m");)", 25, 5, 20, 5},
    {"template arguments", R"(    must<int>(step);)", 14, 5, 5, 5},
    {"space before the parenthesis", R"(    fail ("m");)", 10, 5, 5, 5},
};

class CallStart : public testing::TestWithParam<CallCase> {};

TEST_P(CallStart, EveryCompilersColumnGivesWhereTheCallBegins) {
    const CallCase& row = GetParam();
    EXPECT_EQ(call_start_column(row.line, row.gxx), row.start) << "g++";
    EXPECT_EQ(call_start_column(row.line, row.clang), row.start) << "clang";
    EXPECT_EQ(call_start_column(row.line, row.msvc), row.start) << "MSVC";
}

INSTANTIATE_TEST_SUITE_P(Forms, CallStart, testing::ValuesIn(call_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// A column that points at no call is kept: past the line, in a string or a
// comment, at an operator.
TEST(CallStartElsewhere, KeepsAColumnThatPointsAtNoCall) {
    const std::string line = R"(    x = f("a (b) c") + 1; // g(y))";
    EXPECT_EQ(call_start_column(line, 0), 0u);
    EXPECT_EQ(call_start_column(line, 200), 200u);
    EXPECT_EQ(call_start_column(line, 14), 14u);  // the ( in the string
    EXPECT_EQ(call_start_column(line, 22), 22u);  // the +
    EXPECT_EQ(call_start_column(line, 31), 31u);  // the ( in the comment
    EXPECT_EQ(call_start_column(line, 10), 9u);   // f's own '('
}

TEST(SuiteSource, HoldsTheSuitesLinesAndNoOtherFile) {
    const auto first = suite_source_line("tests/native_vesk.cpp", 1);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->starts_with("// End-to-end tests of the vesk CLI.")) << *first;
    EXPECT_FALSE(suite_source_line("tests/native_vesk.cpp", 100000).has_value());
    EXPECT_FALSE(suite_source_line("selftest/harness/call_start_test.cpp", 1).has_value());
}

TEST(SuiteSource, NthLineEndsAtTheLineEnd) {
    EXPECT_EQ(nth_line("a\r\nb\n", 1), "a");
    EXPECT_EQ(nth_line("a\r\nb\n", 2), "b");
    EXPECT_FALSE(nth_line("a\r\nb\n", 3).has_value());
    EXPECT_EQ(nth_line("a\n\nc", 2), "");
    EXPECT_EQ(nth_line("a\n\nc", 3), "c");
    EXPECT_FALSE(nth_line("a", 0).has_value());
}

}  // namespace
}  // namespace nv::harness

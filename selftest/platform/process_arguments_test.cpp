// Arguments reach a child exactly as given: no shell, no splitting, no
// interpretation. On Windows this is the command-line quoting (spaces,
// quotes, backslashes before quotes and at the end, empty arguments) and the
// UTF-8/UTF-16 conversion on both sides.
#include "probe.hpp"

#include <gtest/gtest.h>

namespace nv::platform::selftest {
namespace {

// The label becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct ArgumentCase {
    const char* label;
    std::vector<std::string> args;
};

// The values carry C++ escapes on top of what is tested: "\\\"" is two characters, a backslash and
// a quote.
const ArgumentCase argument_cases[] = {
    {"plain", {"alpha", "beta"}},
    {"empty", {""}},
    {"empty_between_others", {"a", "", "", "b"}},
    {"spaces_and_tabs", {"two words", " leading", "trailing ", "\ttab", "a\tb"}},
    {"line_breaks", {"line\nbreak", "cr\rlf\n", "\v"}},
    {"double_quotes", {"\"", "\"\"", "say \"hi\"", "\"quoted\"", "a\"b"}},
    {"backslashes", {"\\", "\\\\", "a\\b", "a\\\\b", "\\\\server\\share"}},
    {"trailing_backslashes", {"dir\\", "dir\\\\", "with space\\", "with space\\\\"}},
    {"backslashes_before_quotes", {"\\\"", "a\\\"b", "a\\\\\"b", "\\\\\"", "x \\\" y"}},
    {"shell_metacharacters", {"%PATH%", "$HOME", "a&b|c", "<in>out", "^caret", "!bang!", "*?", "`cmd`", ";"}},
    {"non_ascii", {"äöü", "日本語 テキスト", "emoji \xF0\x9F\x98\x80", "\xC3\xA9\\", "\xE2\x82\xAC \"\xE2\x82\xAC\""}},
    {"looks_like_options", {"-", "--", "/?", "--flag=value with space"}},
};

class ArgumentRoundTrip : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentRoundTrip, ChildReceivesExactlyWhatWasPassed) {
    // The first argument picks the probe's mode. The probe leaves it out of its report but puts
    // its own program path first, hence the different first element in expected.
    std::vector<std::string> args{"args"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ProbeRun run = run_probe(args);
    ASSERT_TRUE(run.status.success()) << run.status.describe();
    std::vector<std::string> expected{NV_PLATFORM_PROBE};
    expected.insert(expected.end(), GetParam().args.begin(), GetParam().args.end());
    // Comparing whole vectors also checks the count: for "a", "", "", "b" the report must have
    // five fields, so a dropped empty argument shows.
    EXPECT_EQ(run.fields, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ArgumentRoundTrip, ::testing::ValuesIn(argument_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// Every awkward argument at once, in one command line.
TEST(ArgumentRoundTripTogether, AllCasesInOneCommandLine) {
    std::vector<std::string> args{"args"};
    // Joining the cases puts each one's last argument before another's first, so a quoting slip in
    // one can spill into the next.
    for (const ArgumentCase& c : argument_cases) args.insert(args.end(), c.args.begin(), c.args.end());
    const ProbeRun run = run_probe(args);
    ASSERT_TRUE(run.status.success()) << run.status.describe();
    // Must be fatal, since begin() + 1 on an empty vector is undefined.
    ASSERT_FALSE(run.fields.empty());
    // Skips the program path on one side and the mode on the other.
    EXPECT_EQ(std::vector<std::string>(run.fields.begin() + 1, run.fields.end()),
              std::vector<std::string>(args.begin() + 1, args.end()));
}

TEST(ChildExitCode, ComesBackUnchanged) {
    // 255 is the largest code a POSIX parent gets back through the usual wait status, which keeps
    // only the low eight bits.
    for (int code : {0, 1, 2, 42, 101, 255}) {
        EXPECT_EQ(run_probe({"exit", std::to_string(code)}).status.code_or_minus_one(), code);
    }
}

}  // namespace
}  // namespace nv::platform::selftest

// The help text: compared byte for byte with golden/help.txt, plus the layout
// rules it must keep whatever the wording (golden_file.hpp says how to
// rewrite the golden file after a deliberate change).
#include "runner/cli/help_text.hpp"
#include "runner/cli/option_table.hpp"
#include "build_paths.hpp"
#include "golden_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace nv::runner::cli {
namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The suite's registry: 22 tests, none expected to fail, none ignored, each
// declared by TC(name).
const SuiteOutline native_vesk_suite{.tests = 22, .declaration = {"TC(name)", "tests/native_vesk.cpp"}};

TEST(HelpText, MatchesGoldenFile) {
    selftest::expect_golden(NV_RUNNER_CLI_GOLDEN_DIR, "help.txt", help_text("native_vesk", native_vesk_suite));
}

TEST(HelpText, UsageLineWithoutProgramName) {
    EXPECT_TRUE(
        help_text(std::nullopt, native_vesk_suite).starts_with("Usage: ... [OPTIONS] [FILTERS...]\n\nOptions:\n"));
}

// Options the table marks hidden are accepted but never shown.
TEST(HelpText, HiddenSpellingsAreNotShown) {
    const std::string text = help_text("x", native_vesk_suite);
    for (const auto& option : option_table()) {
        if (option.hidden) {
            EXPECT_EQ(text.find("--" + std::string(option.long_name)), std::string::npos) << option.long_name;
        }
    }
}

// The four shapes a heading can take, written out: short and long name,
// long name with a value, long name only, and one too wide to share its line.
TEST(HelpText, HeadingShapes) {
    const auto lines = split_lines(help_text("x", native_vesk_suite));
    const auto has_line = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has_line("    -h, --help          Display this message"));
    EXPECT_TRUE(has_line("        --ignored       Run only ignored tests"));
    EXPECT_TRUE(has_line("        --test-threads n_threads"));
    EXPECT_TRUE(has_line("        --include-ignored "));
}

std::string without_trailing_blanks(std::string text) {
    while (text.ends_with(' ')) text.pop_back();
    return text;
}

// Every rule of the option layout, checked over the whole option section:
// one block per shown option in table order, its heading naming the option's
// spellings and value, descriptions from column 24, at most 54 wide.
TEST(HelpText, OptionSectionKeepsColumnsAndWidth) {
    const auto lines = split_lines(help_text("x", native_vesk_suite));
    auto line = std::find(lines.begin(), lines.end(), "Options:");
    ASSERT_NE(line, lines.end());
    ++line;

    const std::string pad24(24, ' ');
    auto check_description = [&](const std::string& description, const std::string& whole_line) {
        EXPECT_FALSE(description.empty()) << whole_line;
        EXPECT_LE(description.size(), description_width) << whole_line;
        EXPECT_FALSE(description.starts_with(" ")) << whole_line;
        EXPECT_EQ(description.find("  "), std::string::npos) << "runs of blanks collapse: " << whole_line;
    };
    for (const auto& option : option_table()) {
        if (option.hidden) continue;
        ASSERT_NE(line, lines.end()) << "no block for " << option.display_name();
        ASSERT_TRUE(line->starts_with("    ") && !line->starts_with(pad24)) << *line;
        // A heading shorter than 24 is padded to column 24 and the description
        // follows on its line; a longer one stands alone.
        const bool stands_alone = line->size() <= 24 || (*line)[23] != ' ';
        const std::string heading = without_trailing_blanks(stands_alone ? *line : line->substr(0, 24));
        if (option.short_name != '\0') {
            EXPECT_EQ(heading.substr(4, 2), std::string("-") + option.short_name) << *line;
        } else {
            EXPECT_EQ(heading.substr(4, 4), "    ") << "no short name: its place stays blank: " << *line;
        }
        if (!option.long_name.empty()) {
            EXPECT_NE((heading + " ").find("--" + std::string(option.long_name) + " "), std::string::npos) << *line;
        }
        if (option.takes_value()) {
            EXPECT_TRUE(heading.ends_with(" " + std::string(option.hint))) << *line;
        }
        if (stands_alone) {
            EXPECT_GE(line->size(), 24u) << "only a heading of 24 or more stands alone: " << *line;
            ASSERT_TRUE(line + 1 != lines.end() && (line + 1)->starts_with(pad24)) << "description follows: " << *line;
        } else {
            ASSERT_GT(line->size(), 24u) << *line;
            check_description(line->substr(24), *line);
        }
        for (++line; line != lines.end() && line->starts_with(pad24); ++line) {
            check_description(line->substr(24), *line);
        }
    }
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(*line, "") << "the option section ends after the last block";
}

// The test attributes tell the counts of the suite the runner is given; the
// sentences are looked for with the attribute lines joined back together.
struct OutlineCase {
    std::string label;
    SuiteOutline suite;
    std::string expectation;
    std::string ignored;
};

void PrintTo(const OutlineCase& c, std::ostream* out) { *out << c.label; }

class SuiteCounts : public testing::TestWithParam<OutlineCase> {};

std::string attributes_joined(const std::string& text) {
    std::string joined = text.substr(text.find("Test Attributes:"));
    for (std::size_t at; (at = joined.find("\n        ")) != std::string::npos;) joined.replace(at, 9, " ");
    return joined;
}

TEST_P(SuiteCounts, AreToldInTheAttributes) {
    const std::string attributes = attributes_joined(help_text("x", GetParam().suite));
    EXPECT_NE(attributes.find(" leaves these tests out. " + GetParam().expectation + "\n"), std::string::npos)
        << attributes;
    EXPECT_NE(attributes.find(" is given. " + GetParam().ignored + "\n"), std::string::npos) << attributes;
}

INSTANTIATE_TEST_SUITE_P(Table, SuiteCounts,
                         testing::Values(OutlineCase{"all_expected_to_pass",
                                                     {.tests = 7},
                                                     "The 7 tests of this suite all expect to pass.",
                                                     "None of the 7 tests is ignored."},
                                         OutlineCase{"one_of_each",
                                                     {.tests = 7, .expected_to_fail = 1, .ignored = 1},
                                                     "1 of the 7 tests of this suite expects to fail.",
                                                     "1 of the 7 tests is ignored."},
                                         OutlineCase{"several_of_each",
                                                     {.tests = 120, .expected_to_fail = 2, .ignored = 3},
                                                     "2 of the 120 tests of this suite expect to fail.",
                                                     "3 of the 120 tests are ignored."},
                                         OutlineCase{"a_single_test",
                                                     {.tests = 1},
                                                     "The 1 test of this suite expects to pass.",
                                                     "The 1 test is not ignored."},
                                         OutlineCase{"a_single_test_expected_to_fail_and_ignored",
                                                     {.tests = 1, .expected_to_fail = 1, .ignored = 1},
                                                     "1 of the 1 test of this suite expects to fail.",
                                                     "1 of the 1 test is ignored."}),
                         [](const auto& info) { return info.param.label; });

// Whatever the counts, the attribute lines keep the width the rest of the
// closing paragraphs have.
TEST(HelpText, AttributeLinesStayWithinTheirWidth) {
    const std::string text = help_text("x", {.tests = 123456789, .expected_to_fail = 12345678, .ignored = 1234567});
    const auto lines = split_lines(text.substr(text.find("Test Attributes:")));
    for (const auto& line : lines) EXPECT_LE(line.size(), 71u) << line;
}

struct FillCase {
    std::string label;
    std::string description;
    std::size_t width;
    std::vector<std::string> lines;
};

void PrintTo(const FillCase& c, std::ostream* out) { *out << c.label; }

class FillDescription : public testing::TestWithParam<FillCase> {};

TEST_P(FillDescription, Lines) {
    EXPECT_EQ(fill_description(GetParam().description, GetParam().width), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FillDescription,
    testing::Values(
        FillCase{"empty", "", 10, {}},
        FillCase{"blanks_only", "  \n \n", 10, {}},
        FillCase{"one_word", "word", 10, {"word"}},
        FillCase{"surrounding_blanks_removed", "  a b  ", 10, {"a b"}},
        FillCase{"runs_of_blanks_collapse", "a    b\t\tc", 10, {"a b c"}},
        FillCase{"exactly_the_width", "aaaa bbbbb", 10, {"aaaa bbbbb"}},
        FillCase{"one_over_the_width", "aaaa bbbbbb", 10, {"aaaa", "bbbbbb"}},
        FillCase{"greedy_fill", "a b c d e f g", 5, {"a b c", "d e f", "g"}},
        FillCase{"long_word_stands_alone", "x yyyyyyyyyyyy z", 10, {"x", "yyyyyyyyyyyy", "z"}},
        FillCase{"line_breaks_start_pieces", "one\n   two  three\nfour", 54, {"one", "two three", "four"}},
        FillCase{"empty_pieces_give_no_line", "one\n\n\ntwo\n", 54, {"one", "two"}},
        FillCase{"width_counts_characters", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9", 6,
                 {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9"}}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace nv::runner::cli

// When reports are coloured, and how: through a terminal description found
// via TERM, the built-in mintty description, or not at all.
#include <gtest/gtest.h>

#include <map>

#include "golden_file.hpp"
#include "platform/tempdir.hpp"
#include "runner/colour/terminal_colours.hpp"
#include "runner/report/make_report_writer.hpp"
#include "sample_run.hpp"
#include "common/utf8_path.hpp"
#include "report_test_paths.hpp"
#include "terminfo_builder.hpp"

namespace nv::runner::selftest {
namespace {

using runner::ColorChoice;
using runner::OutputFormat;
using runner::colour::StringCap;

// Stands in for the process environment, so a test depends on nothing set on the machine that runs
// it. The map is moved into the returned function, which can therefore outlive this call.
runner::EnvLookup environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        // The map compares std::string keys only, so the view has to be turned into a string for
        // the search.
        auto found = values.find(std::string(name));
        // An unset variable gives nullopt, while one set to "" gives an empty string, so code
        // under test can tell the two apart.
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

// Filled by position, with several bools side by side: keep the order listing, choice,
// capture_off, terminal, expected when adding rows.
struct UseColourCase {
    OutputFormat format;
    bool listing;
    ColorChoice choice;
    bool capture_off;
    bool terminal;
    bool expected;
};

class ReportUsesColour : public testing::TestWithParam<UseColourCase> {};

// Format, choice and capture_off travel inside the options, while listing and terminal are
// separate arguments. All other options keep their defaults.
TEST_P(ReportUsesColour, FollowsFormatListingAndChoice) {
    const auto& c = GetParam();
    runner::RunnerOptions options;
    options.format = c.format;
    options.color = c.choice;
    options.capture_off = c.capture_off;
    EXPECT_EQ(runner::report_uses_colour(options, c.listing, c.terminal), c.expected);
}

// The rows show that always needs no terminal and also holds with capture off, but does not
// override a machine-readable format or a listing, which stay plain. Automatic colours only when
// there is a terminal, capture is on and tests are run rather than listed.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportUsesColour,
    testing::Values(UseColourCase{OutputFormat::pretty, false, ColorChoice::always, false, false, true},
                    UseColourCase{OutputFormat::terse, false, ColorChoice::always, true, false, true},
                    UseColourCase{OutputFormat::pretty, false, ColorChoice::never, false, true, false},
                    UseColourCase{OutputFormat::pretty, false, ColorChoice::automatic, false, true, true},
                    UseColourCase{OutputFormat::pretty, false, ColorChoice::automatic, false, false, false},
                    // --no-capture with automatic colour: plain even on a terminal.
                    UseColourCase{OutputFormat::pretty, false, ColorChoice::automatic, true, true, false},
                    UseColourCase{OutputFormat::json, false, ColorChoice::always, false, true, false},
                    UseColourCase{OutputFormat::junit, false, ColorChoice::always, false, true, false},
                    UseColourCase{OutputFormat::pretty, true, ColorChoice::always, false, true, false},
                    UseColourCase{OutputFormat::terse, true, ColorChoice::automatic, false, true, false}));

// A terminal whose sequences are readable markers: "<2>" sets green, "</>"
// resets.
class MarkerTerminal : public testing::Test {
protected:
    // Writes the description to m/markterm, under the first letter of its name as terminfo
    // directories are laid out. The background string is needed although the tests look for
    // foreground markers: without setab no foreground is produced either, as the NoSetab row below
    // shows.
    MarkerTerminal() : dir_(platform::TempDir::create("nv-reports-colour")) {
        install_terminfo(dir_.path(), "m", "markterm",
                         compile_terminfo(colour_terminal("<%p1%d>", "[bg%p1%d]", "</>", 8)));
    }

    // Runs the sample through a real writer and returns everything it wrote. The choice is always,
    // so colour does not hang on where the tests run. The timed flag goes to both the options and
    // the run, to keep them in agreement.
    std::string report(OutputFormat format, std::map<std::string, std::string> env, bool timed = true) {
        // Declared before the writer so that it is destroyed after it, since the output object is
        // handed this string to fill.
        std::string text;
        runner::RunnerOptions options = options_for(format, true, timed);
        options.color = ColorChoice::always;
        auto writer = runner::make_report_writer(options, false, false, environment(std::move(env)),
                                                 std::make_unique<runner::StringOutput>(text));
        drive_run(*writer, sample_run(timed));
        return text;
    }

    // TERM must match the file name installed by the constructor. Each call returns a fresh map,
    // which tests can change without affecting one another.
    std::map<std::string, std::string> marker_env() const {
        return {{"TERM", "markterm"}, {"TERMINFO", common::utf8_of(dir_.path())}, {"TERMINFO_DIRS", ""}};
    }

    // A member, so that the description stays on disk while the test body looks it up.
    platform::TempDir dir_;
};

// Colours appear in the golden file as text, for example "<2>" for foreground 2, so a difference
// can be read without decoding escape bytes.
TEST_F(MarkerTerminal, PrettyColoursResultWordsTimesAndSummary) {
    expect_golden(NV_REPORTS_GOLDEN_DIR, "pretty_colour_marked.txt", report(OutputFormat::pretty, marker_env()));
}

TEST_F(MarkerTerminal, TerseColoursResultCharacters) {
    expect_golden(NV_REPORTS_GOLDEN_DIR, "terse_colour_marked.txt", report(OutputFormat::terse, marker_env()));
}

// Searches for the reset marker because a foreground marker such as "<2>" looks more like markup,
// whereas "</>" is no valid XML tag and can only come from colouring.
TEST_F(MarkerTerminal, JsonAndJunitStayPlainUnderAlways) {
    for (auto format : {OutputFormat::json, OutputFormat::junit}) {
        const std::string text = report(format, marker_env());
        EXPECT_EQ(text.find("</>"), std::string::npos) << text;
    }
}

// Both sources are on offer here. The marker proves that the file was used, and the absence of an
// escape byte proves that nothing came from the mintty description.
TEST_F(MarkerTerminal, FoundDescriptionWinsOverMintty) {
    auto env = marker_env();
    env["MSYSCON"] = "mintty.exe";
    const std::string text = report(OutputFormat::pretty, env);
    EXPECT_NE(text.find("<2>ok</>"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

// TERMINFO still points to the temporary directory, but it has no entry for this name. The
// built-in sequences then appear: green is 3 followed by 2, red 31 and yellow 33. The reason of an
// ignored test lies inside the yellow span.
TEST_F(MarkerTerminal, UnknownTerminalFallsBackToMintty) {
    auto env = marker_env();
    env["TERM"] = "no-such-terminal";
    env["MSYSCON"] = "mintty.exe";
    const std::string text = report(OutputFormat::pretty, env);
    EXPECT_NE(text.find("\x1b[32mok\x1b[0m"), std::string::npos) << text;
    EXPECT_NE(text.find("\x1b[31mFAILED\x1b[0m"), std::string::npos) << text;
    EXPECT_NE(text.find("\x1b[33mignored, needs a network\x1b[0m"), std::string::npos) << text;
}

// The label becomes part of the test name, so GoogleTest accepts only letters, digits and
// underscores in it.
struct PlainEnvironmentCase {
    const char* label;
    std::map<std::string, std::string> env;
};

class AlwaysWithoutTerminal : public testing::TestWithParam<PlainEnvironmentCase> {};

// --color=always into a file with no usable terminal description: the
// console fallback writes no bytes into the output, so it stays plain.
TEST_P(AlwaysWithoutTerminal, WritesNoColourBytes) {
    for (auto format : {OutputFormat::pretty, OutputFormat::terse}) {
        std::string text;
        runner::RunnerOptions options = options_for(format, true, true);
        options.color = ColorChoice::always;
        auto writer = runner::make_report_writer(options, false, false, environment(GetParam().env),
                                                 std::make_unique<runner::StringOutput>(text));
        drive_run(*writer, sample_run(true));
        // Escape bytes are a sufficient sign of colour here, because no marker terminal is
        // installed for this suite.
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        // Guards against an empty report, which would pass the check above without proving
        // anything.
        EXPECT_NE(text.find("FAILED"), std::string::npos);
    }
}

// The last row shows that MSYSCON being set is not enough: with "sh.exe" as its value the mintty
// description is not used.
INSTANTIATE_TEST_SUITE_P(
    Environments, AlwaysWithoutTerminal,
    testing::Values(PlainEnvironmentCase{"NoTerm", {}},
                    PlainEnvironmentCase{"UnknownTerm", {{"TERM", "no-such-terminal"}, {"TERMINFO_DIRS", "/nonexistent"}}},
                    PlainEnvironmentCase{"OtherMsyscon", {{"MSYSCON", "sh.exe"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Which sequences a description yields, by what it has.
struct SequenceCase {
    const char* label;
    // Compiled to bytes and parsed back, so a row tests the parser along with the colour rules.
    TerminfoSource source;
    int colour;
    // Empty when no colour may be sent; the reset is judged separately and can still be present.
    const char* foreground;
    const char* reset;
};

class TerminalSequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(TerminalSequences, FollowTheCapabilityRules) {
    const auto description = runner::colour::parse_terminfo(compile_terminfo(GetParam().source));
    const runner::colour::TerminalColours colours(description);
    EXPECT_EQ(colours.foreground(GetParam().colour), GetParam().foreground);
    EXPECT_EQ(colours.reset(), GetParam().reset);
}

// A nullopt is stored as an entry without a value, which compile_terminfo writes as cancelled.
// That differs from leaving the entry out, which is what colour_terminal does with a nullopt.
TerminfoSource with_string(TerminfoSource source, StringCap cap, std::optional<std::string> value) {
    source.strings[static_cast<std::size_t>(cap)] = std::move(value);
    return source;
}

// A colour is sent only if its number is below the colour count: colour 3 with a count of 3 gives
// nothing, with 4 it gives "F3". Without setaf, setab or a count there is no foreground, yet the
// reset remains. A missing or cancelled sgr0 is replaced from sgr or op. A broken setaf yields
// nothing, while a broken reset is sent unexpanded with only its padding removed.
INSTANTIATE_TEST_SUITE_P(
    Rules, TerminalSequences,
    testing::Values(
        SequenceCase{"Complete", colour_terminal("\x1b[3%p1%dm", "\x1b[4%p1%dm", "\x1b[m", 8), 3, "\x1b[33m", "\x1b[m"},
        SequenceCase{"NoSetab", colour_terminal("\x1b[3%p1%dm", std::nullopt, "\x1b[m", 8), 1, "", "\x1b[m"},
        SequenceCase{"NoSetaf", colour_terminal(std::nullopt, "B", "R", 8), 1, "", "R"},
        SequenceCase{"TooFewColours", colour_terminal("F%p1%d", "B", "R", 3), 3, "", "R"},
        SequenceCase{"JustEnoughColours", colour_terminal("F%p1%d", "B", "R", 4), 3, "F3", "R"},
        SequenceCase{"NoColourCount", colour_terminal("F%p1%d", "B", "R", std::nullopt), 1, "", "R"},
        SequenceCase{"SgrWhenNoSgr0",
                     with_string(colour_terminal("F", "B", std::nullopt, 8), StringCap::sgr,
                                 "\x1b[0%?%p1%t;7%;m"),
                     1, "F", "\x1b[0m"},
        SequenceCase{"OpWhenNoSgr", with_string(colour_terminal("F", "B", std::nullopt, 8), StringCap::op, "OP"), 1,
                     "F", "OP"},
        SequenceCase{"CancelledSgr0FallsThrough",
                     with_string(with_string(colour_terminal("F", "B", std::nullopt, 8), StringCap::sgr0, std::nullopt),
                                 StringCap::op, "OP"),
                     1, "F", "OP"},
        SequenceCase{"NoReset", colour_terminal("F", "B", std::nullopt, 8), 2, "F", ""},
        SequenceCase{"PaddingRemoved", colour_terminal("F%p1%d$<2>", "B", "R$<5*/>", 8), 2, "F2", "R"},
        SequenceCase{"BrokenSetafGivesNothing", colour_terminal("F%p0", "B", "R", 8), 1, "", "R"},
        SequenceCase{"BrokenResetIsSentAsWritten", colour_terminal("F", "B", "\x1bG0\x1b%$<2>", 8), 1, "F", "\x1bG0\x1b%"},
        SequenceCase{"ResetSetsVariablesQuietly", colour_terminal("F", "B", "\x1b(%{0}%PA%{0}%PC", 8), 1, "F", "\x1b("}),
    [](const auto& info) { return std::string(info.param.label); });

// Colours 1 and 7 become 31 and 37. Colour 8 is the first one past the count, so it gives an empty
// string rather than 38, which would mean something else to a terminal.
TEST(MinttyDescription, UsesThreePlusNumberAndFullReset) {
    const runner::colour::TerminalColours colours(runner::colour::mintty_description());
    EXPECT_EQ(colours.foreground(1), "\x1b[31m");
    EXPECT_EQ(colours.foreground(7), "\x1b[37m");
    EXPECT_EQ(colours.foreground(8), "") << "the built-in description has eight colours";
    EXPECT_EQ(colours.reset(), "\x1b[0m");
}

}  // namespace
}  // namespace nv::runner::selftest

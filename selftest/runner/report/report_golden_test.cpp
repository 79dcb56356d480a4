// Whole reports compared byte for byte with golden files: every format, with
// and without shown output, serial and multi-threaded, and the listings.
#include <gtest/gtest.h>

#include "golden_file.hpp"
#include "report_test_paths.hpp"
#include "runner/report/make_report_writer.hpp"
#include "sample_run.hpp"

namespace nv::runner::selftest {
namespace {

using runner::OutputFormat;

// The golden name serves both as file name and as the source of the test's name. It is empty where
// a test only compares texts with each other.
struct GoldenRunCase {
    const char* golden;
    OutputFormat format;
    bool show_output;
    bool timed;
    bool multi_threaded;
    std::optional<std::uint64_t> shuffle_seed;
};

// Runs the sample through a fresh writer and returns the whole report. `success` is optional and
// receives what run finish returned, for callers that care about the verdict as well as the text.
std::string report_of(const GoldenRunCase& c, bool* success = nullptr) {
    std::string text;
    auto writer = runner::make_report_writer(options_for(c.format, c.show_output, c.timed), c.multi_threaded, false,
                                             [](std::string_view) { return std::optional<std::string>(); },
                                             std::make_unique<runner::StringOutput>(text));
    SampleRun run = sample_run(c.timed);
    // The seed only reaches the writer's run start. drive_run keeps the results in their fixed
    // order, so a seeded report lists the same tests in the same sequence.
    run.shuffle_seed = c.shuffle_seed;
    const bool succeeded = drive_run(*writer, run);
    if (success) *success = succeeded;
    return text;
}

class GoldenRun : public testing::TestWithParam<GoldenRunCase> {};

TEST_P(GoldenRun, MatchesGoldenFile) {
    // Starts as true so that the check for false below can pass only if the writer's verdict was
    // really stored.
    bool success = true;
    const std::string text = report_of(GetParam(), &success);
    expect_golden(NV_REPORTS_GOLDEN_DIR, GetParam().golden, text);
    EXPECT_FALSE(success) << "the sample run has failures, so run finish must report failure";
}

// Every format has two cases: a plain multi-threaded run without a seed, and a serial run that
// shows output and has seed 42. The second is also timed, except for terse.
INSTANTIATE_TEST_SUITE_P(
    Formats, GoldenRun,
    testing::Values(
        GoldenRunCase{"pretty_multi_threaded.txt", OutputFormat::pretty, false, false, true, std::nullopt},
        GoldenRunCase{"pretty_serial_timed_show_output.txt", OutputFormat::pretty, true, true, false, 42},
        GoldenRunCase{"terse.txt", OutputFormat::terse, false, false, true, std::nullopt},
        GoldenRunCase{"terse_show_output.txt", OutputFormat::terse, true, false, false, 42},
        GoldenRunCase{"json.jsonl", OutputFormat::json, false, false, true, std::nullopt},
        GoldenRunCase{"json_timed_show_output.jsonl", OutputFormat::json, true, true, false, 42},
        GoldenRunCase{"junit.xml", OutputFormat::junit, false, false, true, std::nullopt},
        GoldenRunCase{"junit_timed_show_output.xml", OutputFormat::junit, true, true, false, 42}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "junit.xml"
        // becomes "junit_xml". The names must also differ from each other, which distinct golden
        // files ensure.
        std::string name = info.param.golden;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

TEST(GoldenRunVariants, TerseNeverShowsExecutionTimes) {
    // The two runs differ only in `timed`, so equal texts mean that the times left no trace.
    EXPECT_EQ(report_of({"", OutputFormat::terse, true, true, false, 42}),
              report_of({"", OutputFormat::terse, true, false, false, 42}));
}

TEST(GoldenRunVariants, PrettyShowsTimesOnlyWithTimeOptions) {
    const std::string timed = report_of({"", OutputFormat::pretty, false, true, true, std::nullopt});
    const std::string untimed = report_of({"", OutputFormat::pretty, false, false, true, std::nullopt});
    // The sample gives this test 750ms, which is over the warning threshold. With colour off, no
    // escape codes come between "ok" and the time, so the plain text can be searched for.
    EXPECT_NE(timed.find("test sample_passes ... ok <0.750s>\n"), std::string::npos) << timed;
    // A blank and an opening angle bracket start a time in this layout, so their absence from the
    // whole report means that no test shows one.
    EXPECT_EQ(untimed.find(" <"), std::string::npos) << untimed;
}

struct GoldenListingCase {
    const char* golden;
    OutputFormat format;
};

class GoldenListing : public testing::TestWithParam<GoldenListingCase> {};

// Builds a listing under conditions that favour colour: the choice is forced to always, and the
// environment lookup answers MSYSCON as a mintty terminal would. Plain golden text therefore shows
// that listings ignore both. The span may be empty.
std::string listing_of(OutputFormat format, std::span<const runner::TestEntry> entries) {
    std::string text;
    runner::RunnerOptions options = options_for(format, false, false);
    options.list = true;
    options.color = runner::ColorChoice::always;  // listings are never coloured
    auto writer = runner::make_report_writer(options, false, true,
                                             [](std::string_view name) -> std::optional<std::string> {
                                                 if (name == "MSYSCON") return "mintty.exe";
                                                 return std::nullopt;
                                             },
                                             std::make_unique<runner::StringOutput>(text));
    drive_listing(*writer, entries);
    return text;
}

TEST_P(GoldenListing, TwentyTwoEntriesMatchGoldenFile) {
    expect_golden(NV_REPORTS_GOLDEN_DIR, GetParam().golden, listing_of(GetParam().format, twenty_two_entries()));
}

// Junit has no golden listing of its own, because a separate test holds it equal to the pretty
// one.
INSTANTIATE_TEST_SUITE_P(Formats, GoldenListing,
                         testing::Values(GoldenListingCase{"listing_pretty.txt", OutputFormat::pretty},
                                         GoldenListingCase{"listing_terse.txt", OutputFormat::terse},
                                         GoldenListingCase{"listing_json.jsonl", OutputFormat::json}),
                         [](const auto& info) {
                             // Cuts the name at its first dot, since a dot is not allowed in a
                             // test name: "listing_json.jsonl" becomes "listing_json". This works
                             // while no two golden files differ only in their extension.
                             std::string name = info.param.golden;
                             return name.substr(0, name.find('.'));
                         });

TEST(Listing, JunitListsInThePrettyLayout) {
    EXPECT_EQ(listing_of(OutputFormat::junit, twenty_two_entries()),
              listing_of(OutputFormat::pretty, twenty_two_entries()));
}

TEST(Listing, PrettyEndsWithTheCounts) {
    const std::string text = listing_of(OutputFormat::pretty, twenty_two_entries());
    // The name is the last of the twenty-two, so this also pins the single blank line between the
    // entries and the counts.
    EXPECT_TRUE(text.ends_with("native_stop_nonexistent: test\n\n22 tests, 0 benchmarks\n")) << text;
}

TEST(Listing, CountWordsAreSingularForOne) {
    // One takes the singular "test", while zero still takes the plural "benchmarks".
    EXPECT_EQ(listing_of(OutputFormat::pretty, twenty_two_entries().first(1)),
              "deferred_send_does_not_wake_idle_poll: test\n\n1 test, 0 benchmarks\n");
}

TEST(Listing, EmptyListingHasNoBlankLine) {
    // The blank line belongs to the entries and not to the counts, so without entries the counts
    // come first. Terse writes nothing at all in this case.
    EXPECT_EQ(listing_of(OutputFormat::pretty, {}), "0 tests, 0 benchmarks\n");
    EXPECT_EQ(listing_of(OutputFormat::terse, {}), "");
}

}  // namespace
}  // namespace nv::runner::selftest

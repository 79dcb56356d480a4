#include "runner/cli/option_table.hpp"

#include "runner/report/report_formats.hpp"

#include <algorithm>
#include <array>

namespace nv::runner::cli {

namespace {

// The descriptions too long to stand in the table below. Descriptions are
// laid out by the help text: line breaks start a new paragraph, everything
// else is refilled, so they are written for reading here rather than
// pre-wrapped.

constexpr std::string_view force_run_in_process_text =
    "Force tests to run inside the runner's own process, even in builds "
    "where a failure ends the process";

constexpr std::string_view exclude_should_panic_text =
    "Exclude tests that have an expected-failure setting (tests that pass "
    "only if they fail)";

constexpr std::string_view quiet_text =
    "Display one character per test instead of one line. Alias to "
    "--format=terse";

constexpr std::string_view color_text =
    "Configure coloring of output:\n"
    "    auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
    "    always = always colorize output;\n"
    "    never  = never colorize output;";

constexpr std::string_view format_text =
    "Configure formatting of output:\n"
    "    pretty = Print verbose output;\n"
    "    terse  = Display one character per test;\n"
    "    json   = Output a json document;\n"
    "    junit  = Output a JUnit document";

constexpr std::string_view unstable_text =
    "Enable flags accepted only by development builds:\n"
    "    unstable-options = Allow use of experimental features";

constexpr std::string_view report_time_text =
    "Show execution time of each test.\n"
    "\n"
    "The warn and critical times that decide how a time is highlighted come "
    "from the environment variables VESK_TEST_TIME_UNIT, "
    "VESK_TEST_TIME_INTEGRATION and VESK_TEST_TIME_DOCTEST.\n"
    "\n"
    "Each holds WARN_TIME,CRITICAL_TIME in milliseconds: `500,2000` means a "
    "warning from 0.5 seconds and a critical time from 2 seconds.\n"
    "\n"
    "Not available for --format=terse";

constexpr std::string_view ensure_time_text =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "The limits come from the environment variables VESK_TEST_TIME_UNIT, "
    "VESK_TEST_TIME_INTEGRATION and VESK_TEST_TIME_DOCTEST, each given as "
    "WARN_TIME,CRITICAL_TIME in milliseconds.\n"
    "\n"
    "The critical time is the limit a test must not exceed: a test that "
    "runs that long or longer fails.";

using Id = OptionId;

// Fields: id, short, long, hint, may repeat, hidden, description.
constexpr std::array<OptionDefinition, option_count> table{{
    {Id::include_ignored, '\0', "include-ignored", "", false, false, "Run ignored and not ignored tests"},
    {Id::ignored, '\0', "ignored", "", false, false, "Run only ignored tests"},
    {Id::force_run_in_process, '\0', "force-run-in-process", "", false, false, force_run_in_process_text},
    {Id::exclude_should_panic, '\0', "exclude-should-panic", "", false, false, exclude_should_panic_text},
    {Id::test, '\0', "test", "", false, false, "Run tests and not benchmarks"},
    {Id::bench, '\0', "bench", "", false, false, "Run benchmarks instead of tests"},
    {Id::list, '\0', "list", "", false, false, "List all tests and benchmarks"},
    {Id::fail_fast, '\0', "fail-fast", "", false, false, "Don't start new tests after the first failure"},
    {Id::help, 'h', "help", "", false, false, "Display this message"},
    {Id::logfile, '\0', "logfile", "PATH", false, false, "Write logs to the specified file (deprecated)"},
    {Id::no_capture, '\0', "no-capture", "", false, false,
     "don't capture stdout/stderr of each task, allow printing directly"},
    {Id::nocapture, '\0', "nocapture", "", false, true, ""},
    {Id::test_threads, '\0', "test-threads", "n_threads", false, false,
     "Number of threads used for running tests in parallel"},
    {Id::skip, '\0', "skip", "FILTER", true, false,
     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {Id::quiet, 'q', "quiet", "", false, false, quiet_text},
    {Id::exact, '\0', "exact", "", false, false, "Exactly match filters rather than by substring"},
    {Id::color, '\0', "color", "auto|always|never", false, false, color_text},
    {Id::format, '\0', "format", "pretty|terse|json|junit", false, false, format_text},
    {Id::show_output, '\0', "show-output", "", false, false, "Show captured stdout of successful tests"},
    {Id::unstable, 'Z', "", "unstable-options", false, false, unstable_text},
    {Id::report_time, '\0', "report-time", "", false, false, report_time_text},
    {Id::ensure_time, '\0', "ensure-time", "", false, false, ensure_time_text},
    {Id::shuffle, '\0', "shuffle", "", false, false, "Run tests in random order"},
    {Id::shuffle_seed, '\0', "shuffle-seed", "SEED", false, false,
     "Run tests in random order; seed the random number generator with SEED"},
}};

// The help of --format shows every row of the report format table, in its
// order: its value hint lists the names, its description a line each.
constexpr bool format_hint_lists_formats(std::string_view hint) {
    for (std::size_t i = 0; i < report_formats.size(); ++i) {
        if (i > 0 && !hint.starts_with('|')) return false;
        if (i > 0) hint.remove_prefix(1);
        if (!hint.starts_with(report_formats[i].name)) return false;
        hint.remove_prefix(report_formats[i].name.size());
    }
    return hint.empty();
}

constexpr bool takes_prefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// "    pretty = Print verbose output;": names padded to the longest, every
// line but the last ending in ';'.
constexpr bool format_text_lists_formats(std::string_view text) {
    std::size_t width = 0;
    for (const ReportFormat& format : report_formats) width = std::max(width, format.name.size());
    if (!takes_prefix(text, "Configure formatting of output:")) return false;
    for (std::size_t i = 0; i < report_formats.size(); ++i) {
        const ReportFormat& format = report_formats[i];
        if (!takes_prefix(text, "\n    ") || !takes_prefix(text, format.name)) return false;
        for (std::size_t pad = format.name.size(); pad < width; ++pad) {
            if (!takes_prefix(text, " ")) return false;
        }
        if (!takes_prefix(text, " = ") || !takes_prefix(text, format.summary)) return false;
        if (i + 1 < report_formats.size() && !takes_prefix(text, ";")) return false;
    }
    return text.empty();
}

static_assert(format_hint_lists_formats(table[static_cast<std::size_t>(Id::format)].hint),
              "the hint of --format must list the report format table's names");
static_assert(format_text_lists_formats(format_text), "the help of --format must list the report format table");

// The table is indexed by id everywhere; keep both orders the same.
constexpr bool ids_match_positions() {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].id) != i) return false;
    }
    return true;
}
static_assert(ids_match_positions(), "option table must list options in OptionId order");

}  // namespace

std::string_view OptionDefinition::display_name() const {
    if (!long_name.empty()) return long_name;
    return std::string_view(&short_name, 1);
}

std::span<const OptionDefinition> option_table() { return table; }

const OptionDefinition& definition_of(OptionId id) { return table[static_cast<std::size_t>(id)]; }

}  // namespace nv::runner::cli

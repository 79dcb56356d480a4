#include "runner/cli/help_text.hpp"

#include "runner/cli/option_table.hpp"

#include <cstddef>

namespace nv::runner::cli {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Width on screen, counted in characters rather than bytes.
std::size_t display_width(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    }
    return characters;
}

std::vector<std::string_view> split_words(std::string_view piece) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < piece.size()) {
        while (i < piece.size() && is_blank(piece[i])) ++i;
        const std::size_t start = i;
        while (i < piece.size() && !is_blank(piece[i])) ++i;
        if (i > start) words.push_back(piece.substr(start, i - start));
    }
    return words;
}

// Appends the lines: the first at most `first_width` wide, the others at
// most `width`.
void fill_words(const std::vector<std::string_view>& words, std::size_t first_width, std::size_t width,
                std::vector<std::string>& lines) {
    const std::size_t lines_before = lines.size();
    std::string line;
    std::size_t line_width = 0;
    for (const auto word : words) {
        const std::size_t word_width = display_width(word);
        const std::size_t limit = lines.size() == lines_before ? first_width : width;
        if (!line.empty() && line_width + 1 + word_width > limit) {
            lines.push_back(std::move(line));
            line.clear();
            line_width = 0;
        }
        if (!line.empty()) {
            line += ' ';
            ++line_width;
        }
        line += word;
        line_width += word_width;
    }
    if (!line.empty()) lines.push_back(std::move(line));
}

// "    -h, --help " / "    -Z unstable-options" / "        --skip FILTER"
std::string option_heading(const OptionDefinition& option) {
    std::string heading = "    ";
    if (option.short_name != '\0') {
        heading += '-';
        heading += option.short_name;
        heading += option.long_name.empty() ? " " : ", ";
    } else {
        heading += "    ";
    }
    if (!option.long_name.empty()) {
        heading += "--";
        heading += option.long_name;
        heading += ' ';
    }
    heading += option.hint;
    return heading;
}

void append_option_block(const OptionDefinition& option, std::string& out) {
    const std::string indent(description_column, ' ');
    std::string heading = option_heading(option);
    const auto lines = fill_description(option.description, description_width);

    bool first = true;
    if (display_width(heading) < description_column) {
        heading.append(description_column - display_width(heading), ' ');
    } else {
        out += heading;
        out += '\n';
        heading = indent;
    }
    for (const auto& line : lines) {
        out += first ? heading : indent;
        out += line;
        out += '\n';
        first = false;
    }
    if (first) {  // a description without words still shows its option
        out += heading;
        out += '\n';
    }
}

// Everything after the option blocks up to the test attributes; the leading
// "\n\n" gives the two empty lines that separate it from the last block.
constexpr std::string_view closing_paragraphs =
    "\n"
    "\n"
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n";

// Each attribute is "    NAME - TEXT", its words filled into lines of at
// most this width, the lines after the first indented by eight.
constexpr std::size_t attribute_line_width = 71;

void append_attribute(const std::string& name, const std::string& text, std::string& out) {
    const std::string first_indent(4, ' ');
    const std::string indent(8, ' ');
    std::vector<std::string> lines;
    fill_words(split_words(name + " - " + text), attribute_line_width - first_indent.size(),
               attribute_line_width - indent.size(), lines);
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? first_indent : indent) + lines[i] + "\n";
}

// "1 test", "22 tests".
std::string tests_counted(std::size_t tests) { return std::to_string(tests) + (tests == 1 ? " test" : " tests"); }

// What the registry's entries expect, said in the attribute's own words.
std::string expectation_sentence(const SuiteOutline& suite) {
    if (suite.expected_to_fail == 0) {
        if (suite.tests == 1) return "The 1 test of this suite expects to pass.";
        return "The " + tests_counted(suite.tests) + " of this suite all expect to pass.";
    }
    return std::to_string(suite.expected_to_fail) + " of the " + tests_counted(suite.tests) + " of this suite " +
           (suite.expected_to_fail == 1 ? "expects" : "expect") + " to fail.";
}

std::string ignored_sentence(const SuiteOutline& suite) {
    if (suite.ignored == 0) {
        if (suite.tests == 1) return "The 1 test is not ignored.";
        return "None of the " + tests_counted(suite.tests) + " is ignored.";
    }
    return std::to_string(suite.ignored) + " of the " + tests_counted(suite.tests) + " " +
           (suite.ignored == 1 ? "is" : "are") + " ignored.";
}

void append_attributes(const SuiteOutline& suite, std::string& out) {
    if (!suite.declaration.form.empty()) {
        append_attribute("`" + std::string(suite.declaration.form) + "`",
                         "declares a test in " + std::string(suite.declaration.file) +
                             ": a function without arguments whose body is the test named `name`. A test fails "
                             "when a check in its body fails.",
                         out);
    }
    append_attribute("benchmark",
                     "this suite declares no benchmarks: every registry entry is a test. `--bench` runs benchmarks "
                     "only, so on its own it reports every selected test as ignored; add `--test` to run the tests "
                     "as well.",
                     out);
    const std::string expected_failure =
        "the registry entry's expected-failure setting: such a test passes only if it fails, optionally only when "
        "the failure message contains a given text. `--exclude-should-panic` leaves these tests out. ";
    append_attribute("`expected_failure`", expected_failure + expectation_sentence(suite), out);
    const std::string ignored =
        "the registry entry's field that marks a test as ignored: it is reported but not run unless `--ignored` or "
        "`--include-ignored` is given. ";
    append_attribute("`ignored = true`", ignored + ignored_sentence(suite), out);
}

}  // namespace

std::vector<std::string> fill_description(std::string_view description, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= description.size()) {
        const auto end = description.find('\n', start);
        const auto piece =
            description.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        fill_words(split_words(piece), width, width, lines);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

SuiteOutline outline_of(Registry registry, TestDeclaration declaration) {
    SuiteOutline suite{.tests = registry.size(), .declaration = declaration};
    for (const TestEntry& entry : registry) {
        if (entry.expected_failure.kind != ExpectedFailure::Kind::none) ++suite.expected_to_fail;
        if (entry.ignored) ++suite.ignored;
    }
    return suite;
}

std::string help_text(std::optional<std::string_view> program_name, const SuiteOutline& suite) {
    std::string out = "Usage: ";
    out += program_name ? *program_name : std::string_view("...");
    out += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    for (const auto& option : option_table()) {
        if (!option.hidden) append_option_block(option, out);
    }
    out += closing_paragraphs;
    append_attributes(suite, out);
    return out;
}

}  // namespace nv::runner::cli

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

void fill_words(const std::vector<std::string_view>& words, std::size_t width, std::vector<std::string>& lines) {
    std::string line;
    std::size_t line_width = 0;
    for (const auto word : words) {
        const std::size_t word_width = display_width(word);
        if (!line.empty() && line_width + 1 + word_width > width) {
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

// Everything after the option blocks; the leading "\n\n" gives the two empty
// lines that separate it from the last block.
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
    "\n"
    "    `TC(name)` - declares a test in tests/native_vesk.cpp: a function\n"
    "        without arguments whose body is the test named `name`. A test\n"
    "        fails when a check in its body fails.\n"
    "    benchmark - this suite declares no benchmarks: every registry entry\n"
    "        is a test. `--bench` runs benchmarks only, so on its own it\n"
    "        reports every selected test as ignored; add `--test` to run the\n"
    "        tests as well.\n"
    "    `expected_failure` - the registry entry's expected-failure setting:\n"
    "        such a test passes only if it fails, optionally only when the\n"
    "        failure message contains a given text. `--exclude-should-panic`\n"
    "        leaves these tests out. The 22 tests of this suite all expect\n"
    "        to pass.\n"
    "    `ignored = true` - the registry entry's field that marks a test as\n"
    "        ignored: it is reported but not run unless `--ignored` or\n"
    "        `--include-ignored` is given. None of the 22 tests is ignored.\n";

}  // namespace

std::vector<std::string> fill_description(std::string_view description, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= description.size()) {
        const auto end = description.find('\n', start);
        const auto piece = description.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        fill_words(split_words(piece), width, lines);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string help_text(std::optional<std::string_view> program_name) {
    std::string out = "Usage: ";
    out += program_name ? *program_name : std::string_view("...");
    out += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    for (const auto& option : option_table()) {
        if (!option.hidden) append_option_block(option, out);
    }
    out += closing_paragraphs;
    return out;
}

}  // namespace nv::runner::cli

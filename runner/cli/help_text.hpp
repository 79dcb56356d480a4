// The text `--help` prints: usage line, one block per option, and the
// paragraphs that explain filters, threads, order, capture and how tests are
// declared in this suite.
#pragma once

#include "runner/registry.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nv::runner::cli {

// Column where every option description starts, and the width its words are
// filled to.
inline constexpr std::size_t description_column = 24;
inline constexpr std::size_t description_width = 54;

// What the help text says of the suite it is built into.
struct SuiteOutline {
    std::size_t tests = 0;
    std::size_t expected_to_fail = 0;  // entries with an expected-failure setting
    std::size_t ignored = 0;
    TestDeclaration declaration{};  // without a form, the help has no line for it
};

// The outline of the registry the runner is given.
SuiteOutline outline_of(Registry registry, TestDeclaration declaration);

// `program_name` is the name the program was invoked by; without one the
// usage line shows "...". `suite` gives the declaration and the counts the
// test attributes name.
std::string help_text(std::optional<std::string_view> program_name, const SuiteOutline& suite);

// Lays out a description: trims it, starts a new paragraph at each line
// break, fills each paragraph's words into lines of at most `width`
// characters (a longer word stands alone) and drops paragraphs without words.
std::vector<std::string> fill_description(std::string_view description, std::size_t width);

}  // namespace nv::runner::cli

// The text `--help` prints: usage line, one block per option, and the
// paragraphs that explain filters, threads, order, capture and how tests are
// declared in this suite.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nv::runner::cli {

// Column where every option description starts, and the width its words are
// filled to.
inline constexpr std::size_t description_column = 24;
inline constexpr std::size_t description_width = 54;

// `program_name` is the name the program was invoked by; without one the
// usage line shows "...".
std::string help_text(std::optional<std::string_view> program_name);

// Lays out a description: trims it, starts a new paragraph at each line
// break, fills each paragraph's words into lines of at most `width`
// characters (a longer word stands alone) and drops paragraphs without words.
std::vector<std::string> fill_description(std::string_view description, std::size_t width);

}  // namespace nv::runner::cli

/*
 * Lays the rows out as an aligned text table and tells the caller whether all targets were met.
 * Every cell becomes text first, because a column's width is known only from its longest cell;
 * headings, rule and rows then go through the same line printer. Each row's spread and detail
 * follow below the table.
 */
#include "bench/table.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace nv::bench {

namespace {

std::string target_text(const Row& row) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %.2f", row.goal == Row::Goal::at_most ? "<=" : ">=", row.target);
    return text;
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The rounds' ratios as "ratio per round 1.02 .. 1.09 of 5", and a warning
// when the target lies inside that spread: the verdict then rests on the
// median alone, and a run on a busier machine may well turn it.
std::string round_spread(const Row& row) {
    if (row.round_ratios.empty()) return "";
    const auto [low, high] = std::minmax_element(row.round_ratios.begin(), row.round_ratios.end());
    std::string text = "ratio per round " + format_ratio(*low) + " .. " + format_ratio(*high) + " of " +
                       std::to_string(row.round_ratios.size());
    // Both ends count as inside: rounds of 1.02 .. 1.09 warn for a target of 1.08, not for 1.10. A
    // single round has no spread to warn about.
    if (row.round_ratios.size() > 1 && *low <= row.target && row.target <= *high)
        text += " (the target lies inside this spread)";
    return text + "; ";
}

}  // namespace

bool print_table(std::ostream& out, const std::vector<Row>& rows) {
    const std::vector<std::string> headings = {"measure", "ours", "yardstick", "ratio", "target", "verdict"};
    std::vector<std::vector<std::string>> cells;
    for (const Row& row : rows) {
        // Same order and count as the headings, since the width loop indexes each line by heading
        // column.
        cells.push_back({row.measure, row.ours, row.yardstick, format_ratio(row.ratio), target_text(row),
                         row.met() ? "met" : "MISSED"});
    }
    std::vector<std::size_t> widths;
    for (std::size_t column = 0; column < headings.size(); ++column) {
        std::size_t width = headings[column].size();
        for (const auto& line : cells) width = std::max(width, line[column].size());
        widths.push_back(width);
    }
    auto print_line = [&](const std::vector<std::string>& line) {
        std::string text = "| ";
        for (std::size_t column = 0; column < line.size(); ++column)
            text += padded(line[column], widths[column]) + " | ";
        // Drops the blank after the last bar.
        text.pop_back();
        out << text << '\n';
    };
    print_line(headings);
    std::vector<std::string> rule;
    for (std::size_t width : widths) rule.push_back(std::string(width, '-'));
    print_line(rule);
    for (const auto& line : cells) print_line(line);
    out << '\n';
    // Stays true for an empty list; one miss clears it for good, yet the later rows' details are
    // still printed.
    bool all_met = true;
    for (const Row& row : rows) {
        out << row.measure << ": " << round_spread(row) << row.detail << '\n';
        all_met = all_met && row.met();
    }
    return all_met;
}

}  // namespace nv::bench

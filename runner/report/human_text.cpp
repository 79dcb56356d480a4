/*
 * Turns counts, entries and captured output into finished text. The opening line, the notice and
 * the listing texts are returned as strings, while the result block and the summary write to a
 * PieceWriter themselves, which lets the summary colour its verdict word. Nothing is kept between
 * calls: the blank lines between parts come from the line feeds that each text carries at its own
 * start or end.
 */
#include "runner/report/human_text.hpp"

#include <algorithm>

#include "common/utf8.hpp"
#include "runner/report/number_format.hpp"

namespace nv::runner {

namespace {

// Every count but one takes the "s", zero included: "0 tests", "1 test", "2 tests".
std::string counted(std::size_t count, std::string_view singular) {
    return std::to_string(count) + " " + std::string(singular) + (count == 1 ? "" : "s");
}

}  // namespace

std::string run_start_text(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    std::string text = "\nrunning " + counted(test_count, "test");
    if (shuffle_seed) text += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
    return text + "\n";
}

std::string long_running_text(const TestEntry& entry) {
    return "test " + std::string(entry.name) + " has been running for over " +
           std::to_string(long_running_notice_delay.count()) + " seconds\n";
}

std::string listing_line(const TestEntry& entry, std::string_view kind_word) {
    return std::string(entry.name) + ": " + std::string(kind_word) + "\n";
}

std::string listing_summary(const DiscoveryCounts& counts) {
    // The leading line feed sets the totals apart from the listed names; an empty listing has
    // nothing to set apart and gives just "0 tests, 0 benchmarks".
    std::string text = counts.tests != 0 || counts.benchmarks != 0 ? "\n" : "";
    return text + counted(counts.tests, "test") + ", " + counted(counts.benchmarks, "benchmark") + "\n";
}

void write_result_block(PieceWriter& out, std::string_view heading, const std::vector<EntryOutput>& results) {
    const std::string heading_line = "\n" + std::string(heading) + ":\n";
    out.plain(heading_line);

    std::string sections;
    for (const auto& result : results) {
        // A silent result gets no section, but its name still appears in the list below.
        if (result.output.empty()) continue;
        sections += "---- " + std::string(result.entry->name) + " stdout ----\n";
        sections += common::utf8_lossy(result.output);
        sections += "\n";
    }
    if (!sections.empty()) out.plain("\n" + sections);

    out.plain(heading_line);
    // Sorting views leaves `results` untouched, so the sections above keep the order of the
    // results and only the names are alphabetical.
    std::vector<std::string_view> names;
    names.reserve(results.size());
    for (const auto& result : results) names.push_back(result.entry->name);
    std::sort(names.begin(), names.end());
    for (auto name : names) out.plain("    " + std::string(name) + "\n");
}

void write_summary(PieceWriter& out, const RunState& state) {
    out.plain("\ntest result: ");
    // Only failures decide the verdict, so a run in which no test ran is "ok" too.
    if (state.failed == 0)
        out.coloured("ok", colour::Colour::green);
    else
        out.coloured("FAILED", colour::Colour::red);
    out.plain(". " + std::to_string(state.passed) + " passed; " + std::to_string(state.failed) + " failed; " +
              std::to_string(state.ignored) + " ignored; " + std::to_string(state.measured) + " measured; " +
              std::to_string(state.filtered_out) + " filtered out; finished in " + suite_time_text(state.suite_time) +
              "\n\n");
}

}  // namespace nv::runner

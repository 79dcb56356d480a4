#include "runner/report/terse_writer.hpp"

#include "runner/report/human_text.hpp"

namespace nv::runner {

using colour::Colour;

void TerseWriter::test_discovered(const TestEntry& entry, std::string_view kind_word) {
    out().plain(listing_line(entry, kind_word));
}

void TerseWriter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    test_count_ = 0;
    column_ = 0;
    total_ = test_count;
    out().plain(run_start_text(test_count, shuffle_seed));
}

// Written where it falls, even in the middle of a line of result characters.
void TerseWriter::long_running(const TestEntry& entry) { out().plain(long_running_text(entry)); }

void TerseWriter::test_result(const CompletedTest& test) {
    switch (test.result.kind) {
    case ResultKind::ok: write_result_character(".", Colour::green); break;
    case ResultKind::ignored: write_result_character("i", Colour::yellow); break;
    case ResultKind::failed:
    case ResultKind::failed_with_message:
    case ResultKind::time_failed:
        // A failure always stands on a line of its own.
        if (column_ != 0) write_progress();
        out().plain(std::string(test.entry->name) + " --- ");
        out().coloured("FAILED", Colour::red);
        out().plain("\n");
        ++test_count_;
        break;
    }
}

void TerseWriter::write_result_character(std::string_view character, Colour colour) {
    out().coloured(character, colour);
    ++test_count_;
    ++column_;
    if (column_ % (terse_line_width + 1) == terse_line_width) write_progress();
}

void TerseWriter::write_progress() {
    out().plain(" " + std::to_string(test_count_) + "/" + std::to_string(total_) + "\n");
    column_ = 0;
}

bool TerseWriter::run_finish(const RunState& state) {
    if (show_output_) write_result_block(out(), "successes", state.successes);
    // Written even when every failure was a time-limit failure; the terse
    // report has no block of its own for those.
    if (state.failed > 0) write_result_block(out(), "failures", state.failures);
    write_summary(out(), state);

    if (total_ == 1 && state.ignored == 1 && state.ignores.size() == 1) {
        const TestEntry& entry = *state.ignores.front().entry;
        if (entry.ignore_reason)
            out().plain("test: " + std::string(entry.name) + ", ignore_message: " + std::string(*entry.ignore_reason) +
                        "\n\n");
    }
    return state.failed == 0;
}

}  // namespace nv::runner

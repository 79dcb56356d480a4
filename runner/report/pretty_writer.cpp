/*
 * Writes a readable report as events arrive, one line per test, then blocks of output and a
 * summary. A test's line is made of a head, a result word, an optional time and a newline. The
 * head comes from test_start in a serial run and from test_result in a multi-threaded one, so
 * test_start must come before test_result when the run is serial. Shared text comes from the
 * human_text helpers.
 */
#include "runner/report/pretty_writer.hpp"

#include "runner/report/human_text.hpp"
#include "runner/report/number_format.hpp"

namespace nv::runner {

using colour::Colour;

namespace {

std::string line_head(const TestEntry& entry) { return "test " + std::string(entry.name) + " ... "; }

}  // namespace

void PrettyWriter::test_discovered(const TestEntry& entry, std::string_view kind_word) {
    out().plain(listing_line(entry, kind_word));
}

void PrettyWriter::discovery_finish(const DiscoveryCounts& counts) { out().plain(listing_summary(counts)); }

void PrettyWriter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    out().plain(run_start_text(test_count, shuffle_seed));
}

void PrettyWriter::test_start(const TestEntry& entry) {
    // The line stays open until test_result ends it. With several threads another test's result
    // could land in between, so nothing is written yet.
    if (!settings_.multi_threaded) out().plain(line_head(entry));
}

void PrettyWriter::long_running(const TestEntry& entry) { out().plain(long_running_text(entry)); }

void PrettyWriter::test_result(const CompletedTest& test) {
    // The exact opposite of the condition in test_start, which gives each line one head; change
    // both together.
    if (settings_.multi_threaded) out().plain(line_head(*test.entry));
    write_result_word(test);
    write_time(test);
    out().plain("\n");
}

void PrettyWriter::write_result_word(const CompletedTest& test) {
    switch (test.result.kind) {
    case ResultKind::ok: out().coloured("ok", Colour::green); break;
    case ResultKind::failed:
    case ResultKind::failed_with_message: out().coloured("FAILED", Colour::red); break;
    case ResultKind::ignored:
        if (test.entry->ignore_reason)
            out().coloured("ignored, " + std::string(*test.entry->ignore_reason), Colour::yellow);
        else
            out().coloured("ignored", Colour::yellow);
        break;
    case ResultKind::time_failed: out().coloured("FAILED (time limit exceeded)", Colour::red); break;
    }
}

void PrettyWriter::write_time(const CompletedTest& test) {
    // Without time options or a measured time the line simply ends after the result word.
    if (!settings_.time_options || !test.exec_time) return;
    const std::string piece = " <" + test_time_text(*test.exec_time) + ">";
    const auto kind = test.entry->kind;
    // The critical limit is asked first, so a time over both limits is red rather than yellow. A
    // test of 125 ms adds " <0.125s>" in either colour or plain.
    if (settings_.time_options->over_critical(kind, *test.exec_time))
        out().coloured(piece, Colour::red);
    else if (settings_.time_options->over_warn(kind, *test.exec_time))
        out().coloured(piece, Colour::yellow);
    else
        out().plain(piece);
}

bool PrettyWriter::run_finish(const RunState& state) {
    if (settings_.show_output) write_result_block(out(), "successes", state.successes);
    if (state.failed > 0) {
        // Time-limit failures are kept in a list of their own, so either list can be empty while
        // state.failed is above zero; the checks avoid a heading with nothing under it.
        if (!state.failures.empty()) write_result_block(out(), "failures", state.failures);
        if (!state.time_failures.empty())
            write_result_block(out(), "failures (time limit exceeded)", state.time_failures);
    }
    write_summary(out(), state);
    return state.failed == 0;
}

}  // namespace nv::runner

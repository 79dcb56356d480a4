// The compact report: one character per passing or ignored test, a progress
// count every 87 characters, a line of its own for each failure, then the
// same output blocks and summary as the pretty report. Its listing is the
// bare "NAME: test" lines.
#pragma once

#include "runner/report/streaming_writer.hpp"

namespace nv::runner {

// Result characters on one line before the progress count ends it.
inline constexpr std::size_t terse_line_width = 87;

class TerseWriter final : public StreamingWriter {
public:
    TerseWriter(PieceWriter out, bool show_output) : StreamingWriter(std::move(out)), show_output_(show_output) {}

    void test_discovered(const TestEntry& entry, std::string_view kind_word) override;

    void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void long_running(const TestEntry& entry) override;
    void test_result(const CompletedTest& test) override;
    bool run_finish(const RunState& state) override;

private:
    void write_result_character(std::string_view character, colour::Colour colour);
    void write_progress();

    bool show_output_;
    std::size_t test_count_ = 0;  // results written so far
    std::size_t column_ = 0;      // result characters on the current line
    std::size_t total_ = 0;       // tests selected for the run
};

}  // namespace nv::runner

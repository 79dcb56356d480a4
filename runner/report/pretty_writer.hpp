// The default, human-readable report: one line per test ("test NAME ... ok"),
// then the captured output of failures (and of successes with show output)
// and a summary. Also the listing layout "NAME: test" used by pretty and
// junit.
#pragma once

#include <optional>

#include "runner/options.hpp"
#include "runner/report/streaming_writer.hpp"

namespace nv::runner {

struct PrettySettings {
    // In a multi-threaded run the line is written whole when the result
    // arrives; in a serial run its head is written when the test starts.
    bool multi_threaded = false;
    // With time options, each result shows its execution time.
    std::optional<TimeOptions> time_options;
    bool show_output = false;
};

class PrettyWriter final : public StreamingWriter {
public:
    PrettyWriter(PieceWriter out, PrettySettings settings)
        : StreamingWriter(std::move(out)), settings_(std::move(settings)) {}

    void test_discovered(const TestEntry& entry, std::string_view kind_word) override;
    void discovery_finish(const DiscoveryCounts& counts) override;

    void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void test_start(const TestEntry& entry) override;
    void long_running(const TestEntry& entry) override;
    void test_result(const CompletedTest& test) override;
    bool run_finish(const RunState& state) override;

private:
    void write_result_word(const CompletedTest& test);
    void write_time(const CompletedTest& test);

    PrettySettings settings_;
};

}  // namespace nv::runner

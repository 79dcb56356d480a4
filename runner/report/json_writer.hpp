// The machine-read report: one json object per event, each on a line of its
// own written in one piece. Its listing uses the discovery events.
#pragma once

#include "runner/report/streaming_writer.hpp"

namespace nv::runner {

class JsonWriter final : public StreamingWriter {
public:
    JsonWriter(PieceWriter out, bool show_output) : StreamingWriter(std::move(out)), show_output_(show_output) {}

    void discovery_start() override;
    void test_discovered(const TestEntry& entry, std::string_view kind_word) override;
    void discovery_finish(const DiscoveryCounts& counts) override;

    void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void test_start(const TestEntry& entry) override;
    void long_running(const TestEntry& entry) override;
    void test_result(const CompletedTest& test) override;
    bool run_finish(const RunState& state) override;

private:
    bool show_output_;
};

}  // namespace nv::runner

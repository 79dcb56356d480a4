// The junit XML report: the XML declaration at run start, the whole document
// body in one write at run finish. Listings use the pretty layout.
#pragma once

#include "runner/report/collecting_writer.hpp"

namespace nv::runner {

class JunitWriter final : public CollectingWriter {
public:
    JunitWriter(std::unique_ptr<Output> out, bool show_output)
        : CollectingWriter(std::move(out)), show_output_(show_output) {}

    void discovery_start() override {}
    void test_discovered(const TestEntry& entry, std::string_view kind_word) override;
    void discovery_finish(const DiscoveryCounts& counts) override;

    void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void test_start(const TestEntry&) override {}
    void long_running(const TestEntry&) override {}
    bool run_finish(const RunState& state) override;

private:
    bool show_output_;
};

}  // namespace nv::runner

// A report writer that forwards every event to several writers in a fixed
// order: the report and the log file are two writers behind one tee, so the
// execution code drives one writer and never knows which files it feeds.
#pragma once

#include <vector>

#include "runner/report_writer.hpp"

namespace nv::runner {

class TeeWriter final : public ReportWriter {
public:
    // Each event goes to `writers` in this order; null entries (a log file
    // that was not asked for) are left out. The writers must outlive the tee.
    explicit TeeWriter(const std::vector<ReportWriter*>& writers);

    void discovery_start() override;
    void test_discovered(const TestEntry& entry, std::string_view kind_word) override;
    void discovery_finish(const DiscoveryCounts& counts) override;
    void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void test_start(const TestEntry& entry) override;
    void long_running(const TestEntry& entry) override;
    void test_result(const CompletedTest& test) override;
    // Every writer hears it; the run succeeded when every writer says so.
    bool run_finish(const RunState& state) override;

private:
    std::vector<ReportWriter*> writers_;
};

}  // namespace nv::runner

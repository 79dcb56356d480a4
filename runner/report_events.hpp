// What the runner tells a report writer, and the state it keeps while it
// reports a run. Every event is delivered on the runner's main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/registry.hpp"

namespace nv::runner {

enum class ResultKind { ok, failed, failed_with_message, ignored, time_failed };

struct TestResult {
    ResultKind kind = ResultKind::ok;
    std::string message;  // for failed_with_message
};

// What a worker hands back for one test.
struct CompletedTest {
    const TestEntry* entry = nullptr;
    TestResult result;
    std::optional<std::chrono::nanoseconds> exec_time;  // only with time options
    std::string output;                                 // captured bytes
};

struct EntryOutput {
    const TestEntry* entry = nullptr;
    std::string output;
};

struct RunState {
    std::size_t total = 0;
    std::size_t filtered_out = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::vector<EntryOutput> successes;
    std::vector<EntryOutput> failures;  // failed_with_message outputs end in "note: {message}"
    std::vector<EntryOutput> time_failures;
    std::vector<EntryOutput> ignores;
    std::chrono::nanoseconds suite_time{0};

    // Counts a completed test and files its output (after its result event).
    void record(const CompletedTest& test);
};

struct DiscoveryCounts {
    std::size_t tests = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;
};

// Report writers throw std::system_error when standard output (or the log
// file) cannot be written; the runner turns that into
// "error: io error when listing tests: {}" and status 101.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;

    virtual void discovery_start() = 0;
    virtual void test_discovered(const TestEntry& entry, std::string_view kind_word) = 0;
    virtual void discovery_finish(const DiscoveryCounts& counts) = 0;

    virtual void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) = 0;
    virtual void test_start(const TestEntry& entry) = 0;
    virtual void long_running(const TestEntry& entry) = 0;
    virtual void test_result(const CompletedTest& test, const RunState& state) = 0;
    // Returns whether the run succeeded (no failed test).
    virtual bool run_finish(const RunState& state) = 0;
};

}  // namespace nv::runner

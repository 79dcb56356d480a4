// Listing and running the selected tests: scheduling on worker threads,
// capture, judging, long-running notices, and the events for the report.
#pragma once

#include "runner/options.hpp"
#include "runner/registry.hpp"
#include "runner/report_writer.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nv::runner {

// A worker's stack size when VESK_TEST_MIN_STACK gives none.
inline constexpr std::size_t default_worker_stack_size = 2 * 1024 * 1024;

// The least stack a worker gets, whatever VESK_TEST_MIN_STACK asks for. The
// whole suite needs about 72 KiB (a 64 KiB read buffer in the deepest
// frames), about 80 KiB under AddressSanitizer; this leaves room to spare.
inline constexpr std::size_t minimum_worker_stack_size = 256 * 1024;

// Knobs our own tests turn; the shipped runner uses the defaults.
struct ExecutionSettings {
    // A shorter delay (our own tests) leaves the notice's text as it is.
    std::chrono::nanoseconds long_running_after = long_running_notice_delay;
    std::size_t stack_size = default_worker_stack_size;
};

// A condition that stops the runner with a failure notice for the main
// thread (exit status 101), e.g. a worker thread that cannot be started.
class RunnerAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tests a run takes, in the order it starts them, as the entry point
// selected and ordered them.
struct RunPlan {
    std::vector<TestEntry> tests;                       // selected, then shuffled when there is a seed
    std::size_t filtered_out = 0;                       // registry entries that selection removed
    std::optional<std::uint64_t> shuffle_seed;          // present when the run is shuffled
    std::chrono::steady_clock::time_point suite_start;  // taken just before selection
};

// Runs the planned tests and reports them. Returns whether no test failed.
// Throws std::system_error when the report cannot be written, RunnerAbort
// when the run cannot go on: a worker thread that cannot be started for any
// other reason than a lack of threads or memory (then the test runs on the
// calling thread), or a stack larger than default_worker_stack_size that the
// system will not give a thread.
bool run_tests(const RunnerOptions& options, const RunPlan& plan, std::size_t thread_count, ReportWriter& report,
               const ExecutionSettings& settings = {});

// Lists the selected tests. Throws std::system_error on a write error.
void list_tests(const std::vector<TestEntry>& selected, ReportWriter& report);

}  // namespace nv::runner

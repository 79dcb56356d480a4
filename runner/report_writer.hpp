// What the runner tells a report writer, and when: the interface every
// report format implements.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/completed_test.hpp"
#include "runner/registry.hpp"
#include "runner/run_state.hpp"

namespace nv::runner {

// A test still running this long after it started gets the long-running
// notice; the notice's text states this delay.
inline constexpr std::chrono::seconds long_running_notice_delay{60};

struct DiscoveryCounts {
    std::size_t tests = 0;
    std::size_t benchmarks = 0;  // the registry holds none, so it stays 0
    std::size_t ignored = 0;
};

// What a report writer hears, and when. Every event is delivered on the
// runner's main thread, one at a time, so a writer needs no locking; workers
// never call a writer.
//
// A listing is: discovery_start, test_discovered for each selected test in
// selection order (a listing is never shuffled), discovery_finish. A run is:
// run_start once; then test_start for each test in the order the run starts
// them; for a test still running after the notice delay, at most one
// long_running; and test_result once its outcome has been received, in the
// order the tests end (with several threads that differs from the start
// order); then run_finish once. A run ended early (fail fast, an error) may
// leave started tests without a result and may skip run_finish; once the
// run is interrupted, or an event has thrown, no further event is delivered.
//
// References passed to an event (entries, results, counts, state) are valid
// only during that call; a writer that needs them later (junit) copies what
// it keeps. The TestEntry objects themselves stay alive until the run or
// listing ends, so keeping a `const TestEntry*` across events is allowed.
//
// Every event has a default that does nothing, so a writer overrides only
// what it writes. A writer throws std::system_error when its output cannot
// be written; the runner turns that into "error: io error when listing
// tests: {}" and status 101.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;

    // A listing begins, before any test_discovered.
    virtual void discovery_start() {}
    // One selected test; `kind_word` is what the listing calls it ("test").
    virtual void test_discovered(const TestEntry& entry, std::string_view kind_word) {
        static_cast<void>(entry);
        static_cast<void>(kind_word);
    }
    // The listing is complete, after the last test_discovered: how many of
    // each were listed.
    virtual void discovery_finish(const DiscoveryCounts& counts) { static_cast<void>(counts); }

    // A run begins, before any test starts, with `test_count` selected tests;
    // the seed when they are shuffled.
    virtual void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
        static_cast<void>(test_count);
        static_cast<void>(shuffle_seed);
    }
    // A test is about to start: with one thread right before its body runs;
    // with several when it is handed to a worker. Also for a test that is not
    // run and is reported ignored.
    virtual void test_start(const TestEntry& entry) { static_cast<void>(entry); }
    // A test started earlier is still running after the notice delay
    // (long_running_notice_delay unless our own tests shorten it; only with
    // several threads; at most once per test, before its result).
    virtual void long_running(const TestEntry& entry) { static_cast<void>(entry); }
    // A test has ended and its outcome has reached the main thread;
    // `test.entry` points at its entry. The run state is updated after this.
    virtual void test_result(const CompletedTest& test) { static_cast<void>(test); }
    // The run is over, after the last result; `state` holds every count and
    // output. Returns whether the run succeeded (no failed test).
    virtual bool run_finish(const RunState& state) { return state.failed == 0; }
};

}  // namespace nv::runner

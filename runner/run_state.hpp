// What the runner keeps while it reports a run: the counts and the outputs
// the summary shows.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "runner/completed_test.hpp"
#include "runner/registry.hpp"

namespace nv::runner {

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
    std::size_t measured = 0;  // benchmarks; the registry holds none, so it stays 0
    std::vector<EntryOutput> successes;
    std::vector<EntryOutput> failures;  // failed_with_message outputs end in "note: {message}"
    std::vector<EntryOutput> time_failures;
    std::vector<EntryOutput> ignores;
    std::chrono::nanoseconds suite_time{0};

    // Counts a completed test and files its output (after its result event).
    void record(const CompletedTest& test);
};

}  // namespace nv::runner

// One test's outcome: how it ended, and what the report hears of it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "runner/registry.hpp"

namespace nv::runner {

enum class ResultKind { ok, failed, failed_with_message, ignored, time_failed };

// The kinds that fail the run: they count as failed, and fail fast stops
// after them. The one place that decides it.
constexpr bool is_failure(ResultKind kind) {
    return kind == ResultKind::failed || kind == ResultKind::failed_with_message || kind == ResultKind::time_failed;
}

struct TestResult {
    ResultKind kind = ResultKind::ok;
    std::string message;  // for failed_with_message
};

// One test's outcome, as the report hears it.
struct CompletedTest {
    const TestEntry* entry = nullptr;
    TestResult result;
    std::optional<std::chrono::nanoseconds> exec_time;  // only with time options
    std::string output;                                 // captured bytes
};

}  // namespace nv::runner

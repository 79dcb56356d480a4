// Runner options: the result of reading the command line and the
// environment, fixed for the whole run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/debug_aids.hpp"
#include "runner/registry.hpp"

namespace nv::runner {

enum class RunIgnored { no, also, only };
enum class ColorChoice { automatic, always, never };
enum class OutputFormat { pretty, terse, json, junit };

struct TimeThreshold {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;
};

struct TimeOptions {
    bool error_on_excess = false;
    TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold documentation{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold unknown{std::chrono::seconds(60), std::chrono::seconds(120)};

    const TimeThreshold& threshold_for(TestKind kind) const {
        switch (kind) {
        case TestKind::unit: return unit;
        case TestKind::integration: return integration;
        case TestKind::documentation: return documentation;
        case TestKind::unknown: break;
        }
        return unknown;
    }
    // Greater than or equal counts as over.
    bool over_warn(TestKind kind, std::chrono::nanoseconds t) const { return t >= threshold_for(kind).warn; }
    bool over_critical(TestKind kind, std::chrono::nanoseconds t) const { return t >= threshold_for(kind).critical; }
};

struct RunnerOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    RunIgnored run_ignored = RunIgnored::no;
    bool run_tests = true;
    bool run_benchmarks = false;  // the registry holds no benchmarks: only run_tests changes what runs
    bool fail_fast = false;
    bool exclude_expected_failures = false;
    bool force_in_process = false;  // accepted, no effect: every test runs inside the runner's process
    std::optional<std::string> logfile;
    bool capture_off = false;
    ColorChoice color = ColorChoice::automatic;
    OutputFormat format = OutputFormat::pretty;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::optional<std::size_t> test_threads;
    std::optional<TimeOptions> time_options;
    bool show_output = false;
    context::DebugAids debug_aids;  // VESK_TEST_TRACE, VESK_TEST_KEEP_HOME: handed to every test as they are
};

}  // namespace nv::runner

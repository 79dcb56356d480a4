#include "runner/cli/time_threshold_variables.hpp"

#include "common/runner_variables.hpp"
#include "runner/cli/integer_reader.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>

namespace nv::runner::cli {

namespace {

// Milliseconds are kept signed; a value beyond that range is as good as
// "never" and is clamped rather than wrapped.
std::chrono::milliseconds to_duration(std::uint64_t milliseconds) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    if (milliseconds > largest) return std::chrono::milliseconds::max();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

struct ThresholdVariable {
    std::string_view name;
    TimeThreshold TimeOptions::*threshold;
};

constexpr ThresholdVariable threshold_variables[] = {
    {common::env_time_unit, &TimeOptions::unit},
    {common::env_time_integration, &TimeOptions::integration},
    {common::env_time_doctest, &TimeOptions::documentation},
};

// Reads one "WARN,CRITICAL" value; returns the error message when it is bad.
std::optional<std::string> read_threshold(std::string_view name, std::string_view value, TimeThreshold& into) {
    const auto comma = value.find(',');
    if (comma == std::string_view::npos) {
        return "Duration variable " + std::string(name) + " expected to have 2 numbers separated by comma, but got " +
               std::string(value);
    }
    const std::string_view parts[] = {value.substr(0, comma), value.substr(comma + 1)};
    std::uint64_t numbers[2] = {};
    for (int i = 0; i < 2; ++i) {
        const auto reading = read_u64(parts[i]);
        if (!reading.ok()) {
            return "Duration value in variable " + std::string(name) + " is expected to be a number, but got " +
                   std::string(parts[i]);
        }
        numbers[i] = reading.value;
    }
    const auto [warn, critical] = numbers;
    if (critical < warn) return std::string("Test execution warn time should be less or equal to the critical time");
    into = TimeThreshold{to_duration(warn), to_duration(critical)};
    return std::nullopt;
}

}  // namespace

TimeThresholdReading read_time_threshold_variables(const EnvLookup& env) {
    TimeThresholdReading reading;
    for (const auto& variable : threshold_variables) {
        const auto value = get_unicode(env, variable.name);
        if (!value) continue;
        reading.error = read_threshold(variable.name, *value, reading.options.*variable.threshold);
        if (reading.error) break;
    }
    return reading;
}

}  // namespace nv::runner::cli

// The three variables that replace the warn and critical times of unit,
// integration and documentation tests, read when `--report-time` or
// `--ensure-time` asks for time options.
#pragma once

#include "runner/environment.hpp"
#include "runner/options.hpp"

#include <optional>
#include <string>

namespace nv::runner::cli {

struct TimeThresholdReading {
    TimeOptions options;               // defaults, replaced where a variable is set
    std::optional<std::string> error;  // a value that cannot be read stops the runner
};

// Reads VESK_TEST_TIME_UNIT, VESK_TEST_TIME_INTEGRATION and
// VESK_TEST_TIME_DOCTEST in that order. Each holds "WARN,CRITICAL" in
// milliseconds; an unset variable, or one that is not valid UTF-8, keeps the
// default. The first bad value ends the reading with its message.
TimeThresholdReading read_time_threshold_variables(const EnvLookup& env);

}  // namespace nv::runner::cli

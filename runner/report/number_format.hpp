// How durations appear in reports and in the log file.
#pragma once

#include <chrono>
#include <string>

namespace nv::runner {

// One test's execution time: seconds with three decimals and "s" ("0.125s").
std::string test_time_text(std::chrono::nanoseconds time);

// The suite time: seconds with two decimals and "s" ("12.50s").
std::string suite_time_text(std::chrono::nanoseconds time);

// Seconds for the machine-read formats: the shortest decimal that reads back
// as the same double, never with an exponent, "0" for zero and "2" rather
// than "2.0" for whole seconds.
std::string seconds_number(std::chrono::nanoseconds time);

}  // namespace nv::runner

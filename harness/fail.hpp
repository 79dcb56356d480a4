// How a check stops its test: the failure notice at the place of the check,
// then TestFailure (context/failure.hpp) for the runner.
#pragma once

#include "context/failure.hpp"

#include <filesystem>
#include <source_location>
#include <string>
#include <system_error>

namespace nv::harness {

// Where a check at `location` is: CheckLocation::from, and for a line of the
// suite's own source the column where the call that `location` points at
// begins (the rule in checks.hpp).
context::CheckLocation check_location(const std::source_location& location);

// Writes the notice and throws TestFailure.
[[noreturn]] void fail(std::string message, const std::source_location& location = std::source_location::current());

// The text of an unexpected error result without a context of the test's own.
std::string unexpected_error_text(const std::error_code& error);
std::string unexpected_error_text(const std::filesystem::filesystem_error& error);

}  // namespace nv::harness

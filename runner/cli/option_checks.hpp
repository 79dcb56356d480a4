// Turns what the argument reader collected into runner options, checking in
// a fixed order and stopping at the first problem. The order matters to the
// user: it decides which of several problems is reported. It is written once,
// as the steps of OptionChecker::run in option_checks.cpp.
#pragma once

#include "runner/cli/argument_reader.hpp"
#include "runner/cli/command_line.hpp"
#include "runner/environment.hpp"

namespace nv::runner::cli {

// The outcome is run, usage_error or fatal_error (never help).
ParsedCommandLine check_options(const ReadArguments& arguments, const EnvLookup& env);

}  // namespace nv::runner::cli

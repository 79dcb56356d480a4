// Turns what the argument reader collected into runner options, checking in
// a fixed order and stopping at the first problem. The order matters to the
// user: it decides which of several problems is reported.
//
//   1 experimental gate (-Z)           6 --include-ignored with --ignored
//   2 gated flags with the gate closed 7 capture off
//   3 time-threshold variables         8 --test-threads
//   4 shuffle                          9 --color
//   5 shuffle seed                    10 --format
#pragma once

#include "runner/cli/argument_reader.hpp"
#include "runner/cli/command_line.hpp"
#include "runner/environment.hpp"

namespace nv::runner::cli {

// The outcome is run, usage_error or fatal_error (never help).
ParsedCommandLine check_options(const ReadArguments& arguments, const EnvLookup& env);

}  // namespace nv::runner::cli

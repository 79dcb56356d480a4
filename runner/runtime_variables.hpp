// Environment settings that only a run reads, when the entry point sets up
// execution (never while the command line is checked, and not for a
// listing): the default thread count and the worker threads' stack size.
#pragma once

#include "runner/environment.hpp"
#include "runner/execution.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace nv::runner {

// VESK_TEST_THREADS: a positive decimal with an optional leading "+".
// Returns the count when the variable holds one. Returns empty with
// `error_message` left empty when the variable is unset or not valid UTF-8
// (use the machine's parallelism then). Returns empty with `error_message`
// set to "VESK_TEST_THREADS is `{value}`, should be a positive integer." when
// the value is bad; the caller stops the runner with that failure notice.
std::optional<std::size_t> read_thread_count_variable(const EnvLookup& env, std::string& error_message);

// VESK_TEST_MIN_STACK: the worker stack size in bytes, a decimal with an
// optional leading "+". Unset or not valid UTF-8: default_worker_stack_size,
// with `error_message` left empty. Any other value that is not such a number
// sets `error_message` to "VESK_TEST_MIN_STACK is `{value}`, should be a
// number of bytes." (the caller stops the runner with that failure notice).
// A size no thread can get is found out only when the first worker starts
// (execution.hpp).
std::size_t read_min_stack_variable(const EnvLookup& env, std::string& error_message);

}  // namespace nv::runner

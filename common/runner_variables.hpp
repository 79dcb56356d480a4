// The environment variables the test runner reads, by name. Who reads them:
// runner/cli/option_checks.cpp the switches and the shuffle pair (the trace
// and keep-home switches go on to each test as context::DebugAids);
// runner/cli/time_threshold_variables.cpp the three time thresholds;
// runner/runtime_variables.cpp the thread count and the worker stack size;
// context/failure.cpp the backtrace switch, at each failure. Our own tests
// clear them all so that a developer's settings cannot change what a test
// sees.
#pragma once

#include <array>
#include <string_view>

namespace nv::common {

inline constexpr std::string_view env_bootstrap = "VESK_TEST_BOOTSTRAP";
inline constexpr std::string_view env_threads = "VESK_TEST_THREADS";
inline constexpr std::string_view env_nocapture = "VESK_TEST_NOCAPTURE";
inline constexpr std::string_view env_shuffle = "VESK_TEST_SHUFFLE";
inline constexpr std::string_view env_shuffle_seed = "VESK_TEST_SHUFFLE_SEED";
inline constexpr std::string_view env_time_unit = "VESK_TEST_TIME_UNIT";
inline constexpr std::string_view env_time_integration = "VESK_TEST_TIME_INTEGRATION";
inline constexpr std::string_view env_time_doctest = "VESK_TEST_TIME_DOCTEST";
inline constexpr std::string_view env_min_stack = "VESK_TEST_MIN_STACK";
inline constexpr std::string_view env_backtrace = "VESK_TEST_BACKTRACE";
inline constexpr std::string_view env_trace = "VESK_TEST_TRACE";
inline constexpr std::string_view env_keep_home = "VESK_TEST_KEEP_HOME";

// Every one of them.
inline constexpr std::array runner_variables = {
    env_bootstrap,        env_threads,      env_nocapture, env_shuffle,   env_shuffle_seed, env_time_unit,
    env_time_integration, env_time_doctest, env_min_stack, env_backtrace, env_trace,        env_keep_home};

// Set by a CI service rather than by a user; the runner reads them to write
// GitHub Actions' workflow commands, and our own tests clear them too.
inline constexpr std::string_view env_github_actions = "GITHUB_ACTIONS";
inline constexpr std::string_view env_github_workspace = "GITHUB_WORKSPACE";
inline constexpr std::array ci_variables = {env_github_actions, env_github_workspace};

}  // namespace nv::common

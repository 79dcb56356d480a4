// The environment variables the runner reads, and a lookup that tests can
// replace. Values that are not valid UTF-8 are passed through unchanged; the
// caller decides whether such a value counts as unset.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nv::runner {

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

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the real process environment.
EnvLookup process_environment();

// The variable's value, or empty when it is unset or not valid UTF-8.
std::optional<std::string> get_unicode(const EnvLookup& env, std::string_view name);

}  // namespace nv::runner

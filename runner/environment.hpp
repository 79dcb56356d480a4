// The environment variables the runner reads (their names are in
// common/runner_variables.hpp), through a lookup that tests can replace.
// Values that are not valid UTF-8 are passed through unchanged; the caller
// decides whether such a value counts as unset.
#pragma once

#include "common/env_lookup.hpp"
#include "common/runner_variables.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nv::runner {

using common::EnvLookup;

// Reads the real process environment.
EnvLookup process_environment();

// The variable's value, or empty when it is unset or not valid UTF-8.
std::optional<std::string> get_unicode(const EnvLookup& env, std::string_view name);

}  // namespace nv::runner

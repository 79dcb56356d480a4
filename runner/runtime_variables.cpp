#include "runner/runtime_variables.hpp"

#include "common/runner_variables.hpp"
#include "runner/cli/integer_reader.hpp"

namespace nv::runner {

std::optional<std::size_t> read_thread_count_variable(const EnvLookup& env, std::string& error_message) {
    error_message.clear();
    const auto value = get_unicode(env, common::env_threads);
    if (!value) return std::nullopt;
    const auto reading = cli::read_word(*value);
    if (!reading.ok() || reading.value == 0) {
        error_message = std::string(common::env_threads) + " is `" + *value + "`, should be a positive integer.";
        return std::nullopt;
    }
    return static_cast<std::size_t>(reading.value);
}

std::size_t read_min_stack_variable(const EnvLookup& env, std::string& error_message) {
    error_message.clear();
    const auto value = get_unicode(env, common::env_min_stack);
    if (!value) return default_worker_stack_size;
    const auto reading = cli::read_word(*value);
    if (!reading.ok()) {
        error_message = std::string(common::env_min_stack) + " is `" + *value + "`, should be a number of bytes.";
        return default_worker_stack_size;
    }
    return static_cast<std::size_t>(reading.value);
}

}  // namespace nv::runner

/*
 * Supplies the real environment as a replaceable lookup function, and a stricter read on top of
 * any such lookup that also checks the encoding.
 */
#include "runner/environment.hpp"

#include "common/utf8.hpp"
#include "platform/system.hpp"

namespace nv::runner {

EnvLookup process_environment() {
    return [](std::string_view name) { return nv::platform::get_env(name); };
}

std::optional<std::string> get_unicode(const EnvLookup& env, std::string_view name) {
    auto value = env(name);
    if (!value || !common::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace nv::runner

#include "runner/environment.hpp"

#include "harness/utf8.hpp"
#include "platform/system.hpp"

namespace nv::runner {

EnvLookup process_environment() {
    return [](std::string_view name) { return nv::platform::get_env(name); };
}

bool is_valid_utf8(std::string_view bytes) { return harness::is_valid_utf8(bytes); }

std::optional<std::string> get_unicode(const EnvLookup& env, std::string_view name) {
    auto value = env(name);
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace nv::runner

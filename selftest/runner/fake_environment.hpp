// An environment for tests: a fixed map instead of the process's variables.
#pragma once

#include "runner/environment.hpp"

#include <map>
#include <string>

namespace nv::runner::selftest {

using Variables = std::map<std::string, std::string, std::less<>>;

inline EnvLookup fake_environment(Variables variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// Bytes that are not valid UTF-8 (a lone continuation byte and 0xFF).
inline const std::string not_utf8 = "\x80\xff";

}  // namespace nv::runner::selftest

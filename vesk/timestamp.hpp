// Wall-clock times as vesk records them: RFC 3339, UTC, whole seconds,
// e.g. "2026-01-01T00:00:00Z".
#pragma once

#include <chrono>
#include <string>

namespace vesk {

std::string rfc3339_utc(std::chrono::system_clock::time_point when);

inline std::string rfc3339_utc_now() { return rfc3339_utc(std::chrono::system_clock::now()); }

}  // namespace vesk

// Which perch the caller is. Commands that act for the caller take its id as
// an argument; without one, the caller's session (VESK_SESSION_ID) names the
// perch whose record carries that session.
#pragma once

#include "vesk/veskery.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

struct CallerIdentity {
    std::optional<std::string> id;  // set when the caller's perch is known
    std::string problem;            // why not, otherwise
};

// The explicit id when given; else the one normal (non-worker) perch whose
// record has `session_id`. Does not check that an explicit id exists.
CallerIdentity resolve_caller(const Veskery& veskery, const std::optional<std::string>& explicit_id,
                              const std::optional<std::string>& session_id);

}  // namespace vesk

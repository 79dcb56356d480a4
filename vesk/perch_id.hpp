// Perch ids name folders inside the veskery, so an id must stay a single,
// plain folder name on every system we run on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Why `id` cannot be a perch id, or nothing when it can.
std::optional<std::string> perch_id_problem(std::string_view id);

// `id` in single quotes with control characters shown as \xNN, safe to
// print in an error message whatever the id holds.
std::string quoted_for_display(std::string_view id);

}  // namespace vesk

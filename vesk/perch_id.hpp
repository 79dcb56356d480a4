// Perch ids name folders inside the veskery, so an id must stay a single,
// plain folder name on every system we run on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Why `id` cannot be a perch id on any system, or nothing when it can.
std::optional<std::string> perch_id_problem(std::string_view id);

// Why Windows cannot hold `id` as a folder name although other systems
// can (COM0, LPT0, COM\u00b9 to LPT\u00b3, CONIN$, CONOUT$, and a device name
// with blanks before its extension: "con .txt"), or nothing.
std::optional<std::string> windows_only_perch_id_problem(std::string_view id);

// Why `id` cannot be a perch id on the system we run on: what
// perch_id_problem refuses, and on Windows what Windows refuses as well.
std::optional<std::string> perch_id_problem_here(std::string_view id);

// `id` in single quotes with control characters shown as \xNN, safe to
// print in an error message whatever the id holds.
std::string quoted_for_display(std::string_view id);

}  // namespace vesk

// The suite's source text, kept in the program by the build
// (harness/CMakeLists.txt), so that a failing check in it can be placed by
// one rule whatever the compiler (checks.hpp).
#pragma once

#include <optional>
#include <string_view>

namespace nv::harness {

// Line `line` (from 1) of `file`, a name as project_relative gives it,
// without its line end; nullopt unless `file` is the suite's source
// (tests/native_vesk.cpp) and has that line.
std::optional<std::string_view> suite_source_line(std::string_view file, unsigned line);

// Line `line` (from 1) of `text`; nullopt when it has fewer lines.
std::optional<std::string_view> nth_line(std::string_view text, unsigned line);

}  // namespace nv::harness

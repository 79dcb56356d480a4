// Text is UTF-8 everywhere in this project: perch ids, home paths, what the
// runner reads from its environment and options. A std::string handed to
// std::filesystem::path is read in the system's narrow encoding, which on
// Windows is a legacy code page, so text crosses into and out of path
// objects only through these two functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nv::common {

// The path that UTF-8 `text` names.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text, exactly as built (no link resolution).
std::string utf8_of(const std::filesystem::path& path);

}  // namespace nv::common

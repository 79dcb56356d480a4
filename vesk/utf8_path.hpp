// vesk keeps text as UTF-8 everywhere, perch ids included. A std::string
// handed to std::filesystem::path is read in the system's narrow encoding,
// which on Windows is a legacy code page, so ids and paths cross into and
// out of path objects only through these two functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vesk {

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace vesk

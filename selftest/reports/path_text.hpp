// Paths as the UTF-8 text the runner reads from its environment and options
// (path::string() would give the ANSI code page on Windows).
#pragma once

#include <filesystem>
#include <string>

namespace nv::selftest {

inline std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace nv::selftest

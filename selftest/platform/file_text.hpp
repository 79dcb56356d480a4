// Whole files as text, for tests that set a file up and read it back.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace nv::platform::selftest {

inline void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string content(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace nv::platform::selftest

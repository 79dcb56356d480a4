// Writes compiled terminal descriptions for tests, in either binary layout,
// with any capability present, absent or cancelled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace nv::runner::selftest {

struct TerminfoSource {
    std::string names = "testterm|a terminal for tests";
    std::map<std::size_t, bool> booleans;
    std::map<std::size_t, std::int32_t> numbers;                  // -2 writes "cancelled"
    std::map<std::size_t, std::optional<std::string>> strings;    // empty optional writes "cancelled"
    bool extended_numbers = false;                                // magic 01036, 32-bit numbers
};

std::string compile_terminfo(const TerminfoSource& source);

// A description with the colour capabilities given (absent when empty).
TerminfoSource colour_terminal(std::optional<std::string> setaf, std::optional<std::string> setab,
                               std::optional<std::string> sgr0, std::optional<std::int32_t> colours);

// Writes `bytes` as DIR/SUBDIR/NAME, creating the folders.
void install_terminfo(const std::filesystem::path& dir, const std::string& subdir, const std::string& name,
                      const std::string& bytes);

}  // namespace nv::runner::selftest

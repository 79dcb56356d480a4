// External programs the report tests compare against (python3's json and
// XML parsers, xmllint, tput), found when the build is configured and run
// as children with argument lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "harness/command.hpp"

namespace nv::runner::selftest {

// The configured path of a tool, or empty when it was not found.
std::optional<std::string> python3_path();
std::optional<std::string> xmllint_path();
std::optional<std::string> tput_path();

// Runs `program` with `args`, feeding `input` on its standard input.
harness::Outcome run_tool(const std::string& program, std::vector<std::string> args, std::string input = {},
                          std::vector<platform::EnvChange> env = {});

}  // namespace nv::runner::selftest

// Skips the current test when a tool is missing on this machine.
#define NV_REQUIRE_TOOL(optional_path, name)                                         \
    do {                                                                             \
        if (!(optional_path)) GTEST_SKIP() << name << " is not installed";           \
    } while (false)

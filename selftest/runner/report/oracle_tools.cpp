/*
 * Checks the tool paths fixed at configure time and runs a tool as a child process until it ends.
 * An absent tool becomes nullopt, which lets a test skip before it calls run_tool.
 */
#include "oracle_tools.hpp"

#include <filesystem>
#include "report_test_paths.hpp"

namespace nv::runner::selftest {

namespace {

std::optional<std::string> existing(const char* configured) {
    std::error_code ec;
    // The overload taking an error code does not throw on a file system error, so an unreadable
    // path counts as a missing tool.
    if (std::string_view(configured).empty() || !std::filesystem::is_regular_file(configured, ec)) return std::nullopt;
    return std::string(configured);
}

}  // namespace

std::optional<std::string> python3_path() { return existing(NV_PYTHON3); }
std::optional<std::string> xmllint_path() { return existing(NV_XMLLINT); }
std::optional<std::string> tput_path() { return existing(NV_TPUT); }

harness::Outcome run_tool(const std::string& program, std::vector<std::string> args, std::string input,
                          std::vector<platform::EnvChange> env) {
    harness::Command command(program);
    command.args = std::move(args);
    command.env = std::move(env);
    command.stdin_text = std::move(input);
    return harness::run_to_completion(command);
}

}  // namespace nv::runner::selftest

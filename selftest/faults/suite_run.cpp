#include "selftest/faults/suite_run.hpp"

#include "common/runner_variables.hpp"
#include "harness/command.hpp"

#include <algorithm>
#include <cctype>

namespace nv::faults {

std::vector<platform::EnvChange> suite_environment(const FaultSetting& setting) {
    std::vector<platform::EnvChange> env;
    for (const auto name : common::runner_variables) env.push_back({std::string(name), std::nullopt});
    for (const auto name : common::ci_variables) env.push_back({std::string(name), std::nullopt});
    env.push_back({"NV_FAULT", setting.fault});
    env.push_back({"NV_FAULT_RECORD", setting.record_file});
    env.push_back({"NV_FAULT_PID_DIR", setting.pid_dir});
    return env;
}

harness::Outcome run_suite(const std::string& suite, std::vector<std::string> args,
                           std::vector<platform::EnvChange> env) {
    platform::Process child = platform::Process::spawn({suite, std::move(args), std::move(env)});
    child.stdin_pipe().close();
    return harness::wait_with_output(child);
}

std::vector<std::string> failed_tests(std::string_view report) {
    std::vector<std::string> names;
    const auto heading = report.rfind("\nfailures:\n");
    if (heading == std::string_view::npos) return names;
    std::string_view rest = report.substr(heading + std::string_view("\nfailures:\n").size());
    while (rest.starts_with("    ")) {
        const auto end = rest.find('\n');
        names.emplace_back(rest.substr(4, end - 4));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return names;
}

std::string captured_output(std::string_view report, std::string_view test) {
    const std::string header = "---- " + std::string(test) + " stdout ----\n";
    const auto start = report.find(header);
    if (start == std::string_view::npos) return {};
    std::string_view block = report.substr(start + header.size());
    // The block ends where the next one starts, or at the closing name list.
    return std::string(block.substr(0, std::min(block.find("\n---- "), block.find("\n\nfailures:\n"))));
}

bool is_failure_notice(std::string_view captured, std::string_view test, std::string_view location,
                       std::string_view message) {
    const std::string head = "\nthread '" + std::string(test) + "' (";
    const std::string tail =
        ") panicked at tests/native_vesk.cpp:" + std::string(location) + ":\n" + std::string(message) + "\n";
    if (!captured.starts_with(head)) return false;
    std::string_view rest = captured.substr(head.size());
    const auto id_end = std::ranges::find_if_not(rest, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    const auto id_length = static_cast<std::size_t>(id_end - rest.begin());
    if (id_length == 0 || !rest.substr(id_length).starts_with(tail)) return false;
    // After the notice: nothing, or the note about backtraces that follows
    // the first failure of the process.
    rest = rest.substr(id_length + tail.size());
    return rest.empty() || (rest.starts_with("note: ") && rest.find('\n') == rest.size() - 1);
}

}  // namespace nv::faults

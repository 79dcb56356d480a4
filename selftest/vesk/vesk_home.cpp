#include "vesk_home.hpp"

#include "vesk/cli.hpp"
#include "common/deadline.hpp"
#include "common/home_environment.hpp"
#include "build_paths.hpp"
#include "platform/durable_file.hpp"
#include "platform/file_system.hpp"

#include <algorithm>
#include <sstream>
#include <thread>

namespace vesk::selftest {

namespace fs = std::filesystem;
using nv::common::utf8_of;

VeskHome::VeskHome() : VeskHome(0) {}

VeskHome::VeskHome(std::size_t name_length)
    : dir_(nv::platform::TempDir::create("nv-vesk-selftest-")),
      home_(name_length == 0 ? dir_.path() : dir_.path() / std::string(name_length, 'h')) {
    if (name_length != 0) nv::platform::create_folders(home_);
    for (auto& [name, value] : nv::common::home_environment(path())) env_[name] = value;
}

CommandResult VeskHome::run(const std::vector<std::string>& args, const std::string& input) const {
    CommandResult result;
    std::ostringstream out;
    std::ostringstream err;
    const auto env = env_;
    CommandIo io{[&] {
                     result.read_stdin = true;
                     return input;
                 },
                 out, err,
                 [env](std::string_view name) -> std::optional<std::string> {
                     auto found = env.find(std::string(name));
                     if (found == env.end()) return std::nullopt;
                     return found->second;
                 }};
    result.code = run_vesk(args, io);
    result.out = out.str();
    result.err = err.str();
    return result;
}

void VeskHome::seed_perch(const std::string& id, const std::string& record) const {
    nv::platform::create_folders(perch(id) / "inbox");
    nv::platform::write_file(perch(id) / "ready", "");
    nv::platform::write_file(perch(id) / "info.json", record);
}

std::vector<nv::platform::EnvChange> VeskHome::child_env() const {
    std::vector<nv::platform::EnvChange> env;
    for (auto& [name, value] : nv::common::home_environment(path())) env.push_back({name, value});
    env.push_back({"VESK_SESSION_ID", std::nullopt});
    return env;
}

nv::platform::Process VeskHome::spawn(const std::vector<std::string>& args) const {
    nv::platform::StartOptions command;
    command.program = VESK_BINARY;
    command.args = args;
    command.env = child_env();
    return nv::platform::Process::start(command);
}

nv::harness::Command VeskHome::command(const std::vector<std::string>& args) const {
    nv::harness::Command command(VESK_BINARY);
    command.args = args;
    command.env = child_env();
    return command;
}

bool VeskHome::polled(const std::string& id, std::optional<long long> pid) const {
    try {
        const PerchRecord record = veskery().read_record(id);
        return record.mode == perch_mode::poll && (!pid || record.pid == *pid);
    } catch (const std::exception&) {
        return false;  // not set up yet
    }
}

std::vector<std::string> VeskHome::file_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : nv::platform::list_folder(folder, error)) names.push_back(utf8_of(entry.path.filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string record_json(const std::string& id, long long pid, const std::string& session,
                        const std::string& state) {
    return R"({"vesk_id":")" + id + R"(","pid":)" + std::to_string(pid) +
           R"(,"mode":"listen","started":"2026-01-01T00:00:00Z","session_id":")" + session + R"(","state":")" +
           state + R"("})";
}

std::optional<nv::platform::ExitStatus> wait_at_most(nv::platform::Process& child,
                                                     std::chrono::milliseconds limit) {
    std::optional<nv::platform::ExitStatus> status;
    if (nv::common::wait_until([&] { return (status = child.try_wait()).has_value(); }, limit, std::chrono::milliseconds(5)))
        return status;
    child.kill();
    child.wait();
    return std::nullopt;
}

}  // namespace vesk::selftest

// A temporary home for one test of vesk: commands run in-process against it
// through vesk_core, or as the built executable in a child process. The
// folder is removed when the VeskHome goes away.
#pragma once

#include "vesk/veskery.hpp"

#include "common/home_environment.hpp"
#include "common/utf8_path.hpp"
#include "harness/command.hpp"
#include "platform/process.hpp"
#include "platform/tempdir.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk::selftest {

struct CommandResult {
    int code = -1;
    std::string out;
    std::string err;
    bool read_stdin = false;  // whether the command asked for its input
};

class VeskHome {
public:
    VeskHome();
    // A home one folder below the temporary folder, whose name is
    // `name_length` characters long: with 200, every perch's inbox lies past
    // Windows's old path limit of 260 characters.
    explicit VeskHome(std::size_t name_length);

    const std::filesystem::path& path() const { return home_; }
    std::filesystem::path data_root() const { return nv::common::plim_folder(path()); }
    Veskery veskery() const { return Veskery(data_root()); }
    std::filesystem::path perch(const std::string& id) const { return data_root() / "veskery" / nv::common::path_from_utf8(id); }

    // The environment the in-process commands see: PLIM_HOME, HOME and
    // USERPROFILE point here; VESK_SESSION_ID is unset unless a test sets it.
    std::map<std::string, std::string>& env() { return env_; }

    // Runs `vesk <args>` in-process with `input` as standard input.
    CommandResult run(const std::vector<std::string>& args, const std::string& input = "") const;

    // Writes a perch folder by hand the way another vesk would leave it.
    void seed_perch(const std::string& id, const std::string& record_json) const;

    // The built vesk as a child with this home; standard streams piped.
    nv::platform::Process spawn(const std::vector<std::string>& args) const;
    // The same child as a command to run to its end (harness::run_to_completion).
    nv::harness::Command command(const std::vector<std::string>& args) const;

    // True once a poll has taken the perch over (its record names the poll
    // mode) and, when `pid` is given, that poll is the process `pid`; false
    // while the perch is not set up.
    bool polled(const std::string& id, std::optional<long long> pid = std::nullopt) const;

    // Names of the entries in a folder, sorted (none when it does not exist).
    static std::vector<std::string> file_names(const std::filesystem::path& folder);

private:
    // A child's environment: this home's variables, VESK_SESSION_ID unset.
    std::vector<nv::platform::EnvChange> child_env() const;

    nv::platform::TempDir dir_;
    std::filesystem::path home_;
    std::map<std::string, std::string> env_;
};

// A process id that no running process has: beyond what Linux hands out,
// and not a multiple of four, which is all Windows hands out.
inline constexpr long long dead_pid = 0x7ffffffe;

// An info.json text as another vesk would write it.
std::string record_json(const std::string& id, long long pid, const std::string& session,
                        const std::string& state);

// Waits for `child` to end, at most `limit` (a guard against a hang, not a
// speed check); kills it and returns nothing when it is still running then.
std::optional<nv::platform::ExitStatus> wait_at_most(nv::platform::Process& child,
                                                     std::chrono::milliseconds limit);

}  // namespace vesk::selftest

// What every command gets: its arguments, its streams and environment, the
// veskery, and the few checks most commands start with.
#pragma once

#include "vesk/command_io.hpp"
#include "vesk/veskery.hpp"

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

namespace exit_code {
inline constexpr int ok = 0;
inline constexpr int failure = 1;  // the command could not do its work
inline constexpr int usage = 2;    // the command line itself is wrong
}  // namespace exit_code

// The command line after the command's name, split into positional
// arguments and flags ("--name"), each in the order given.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::string> flags;

    bool has(std::string_view flag) const;
    // The positional argument at `index`, if it was given.
    std::optional<std::string> at(std::size_t index) const;
};

// Thrown by a command whose arguments make no sense together; reported with
// the command's usage line and exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Context {
    CommandIo& io;
    Veskery veskery;

    // VESK_SESSION_ID, when set and not empty.
    std::optional<std::string> session_id() const;

    // Reports the first id that cannot be a perch id; false then.
    bool ids_are_valid(std::initializer_list<std::string_view> ids) const;
    bool id_is_valid(const std::optional<std::string>& id) const { return !id || ids_are_valid({*id}); }

    // The caller's perch (see resolve_caller). On failure prints "Could not
    // determine your perch", why, and `hint` on how to name it.
    std::optional<std::string> caller_perch(const std::optional<std::string>& explicit_id,
                                            std::string_view hint) const;

    // Prints "NO_PERCH:<id>" and returns false when the perch does not exist.
    bool perch_exists(std::string_view id) const;

    // The perch a command acts on as its caller's own: the id given on the
    // command line (checked as every id is) or else the caller's identity,
    // and a perch of that id must exist. The checks run in that order, each
    // printing its own reason; on failure `id` is empty and `exit_code` is
    // what the command ends with (usage for a bad id, failure otherwise).
    struct OwnPerch {
        std::optional<std::string> id;
        int exit_code = exit_code::ok;
    };
    OwnPerch own_perch(const std::optional<std::string>& explicit_id, std::string_view hint) const;
};

// The commands, each given the arguments that the command line parser has
// already counted and whose flags it has checked.
int run_setup(Context& context, const Args& args);
int run_stop(Context& context, const Args& args);
int run_list(Context& context, const Args& args);
int run_reboot(Context& context, const Args& args);
int run_deliver(Context& context, const Args& args);
int run_send(Context& context, const Args& args);
int run_reply(Context& context, const Args& args);
int run_poll(Context& context, const Args& args);
int run_session_resume(Context& context, const Args& args);
int run_cleanup_session(Context& context, const Args& args);
int run_live_commune(Context& context, const Args& args);
int run_live_psyche_download(Context& context, const Args& args);
int run_live_signoff(Context& context, const Args& args);

}  // namespace vesk

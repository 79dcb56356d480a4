#include "vesk/command_context.hpp"

#include "vesk/caller_identity.hpp"
#include "vesk/perch_id.hpp"

#include <algorithm>

namespace vesk {

bool Args::has(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::optional<std::string> Args::at(std::size_t index) const {
    if (index < positional.size()) return positional[index];
    return std::nullopt;
}

std::optional<std::string> Context::session_id() const {
    auto value = io.env("VESK_SESSION_ID");
    if (value && !value->empty()) return value;
    return std::nullopt;
}

bool Context::ids_are_valid(std::initializer_list<std::string_view> ids) const {
    for (auto id : ids) {
        if (auto problem = perch_id_problem_here(id)) {
            io.err << "vesk: invalid perch id " << quoted_for_display(id) << ": " << *problem << "\n";
            return false;
        }
    }
    return true;
}

std::optional<std::string> Context::caller_perch(const std::optional<std::string>& explicit_id,
                                                 std::string_view hint) const {
    CallerIdentity caller = resolve_caller(veskery, explicit_id, session_id());
    if (!caller.id) io.err << "Could not determine your perch: " << caller.problem << ".\n" << hint << "\n";
    return caller.id;
}

bool Context::perch_exists(std::string_view id) const {
    if (veskery.has_perch(id)) return true;
    io.err << "NO_PERCH:" << id << "\n";
    return false;
}

Context::OwnPerch Context::own_perch(const std::optional<std::string>& explicit_id, std::string_view hint) const {
    if (!id_is_valid(explicit_id)) return {std::nullopt, exit_code::usage};
    auto id = caller_perch(explicit_id, hint);
    if (!id || !perch_exists(*id)) return {std::nullopt, exit_code::failure};
    return {std::move(id), exit_code::ok};
}

}  // namespace vesk

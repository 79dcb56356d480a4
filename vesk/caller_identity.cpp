#include "vesk/caller_identity.hpp"

namespace vesk {

CallerIdentity resolve_caller(const Veskery& veskery, const std::optional<std::string>& explicit_id,
                              const std::optional<std::string>& session_id) {
    if (explicit_id) return {explicit_id, {}};
    if (!session_id || session_id->empty()) {
        return {std::nullopt, "no perch id was given and VESK_SESSION_ID is not set"};
    }
    std::vector<std::string> matches;
    for (const auto& entry : veskery.entries()) {
        // A session's workers share its session id but are not the caller.
        if (entry.record && entry.record->session_id == *session_id && !entry.record->is_worker()) {
            matches.push_back(entry.id);
        }
    }
    if (matches.size() == 1) return {matches.front(), {}};
    if (matches.empty()) return {std::nullopt, "no perch belongs to session '" + *session_id + "'"};
    std::string names;
    for (const auto& id : matches) names += (names.empty() ? "" : ", ") + id;
    return {std::nullopt, "session '" + *session_id + "' has several perches (" + names + ")"};
}

}  // namespace vesk

// The record each perch keeps in its info.json: who runs it, since when and
// for which session.
#pragma once

#include "vesk/flat_json.hpp"

#include <string>
#include <string_view>

namespace vesk {

// The states a perch can be in. Worker perches are started by a session to
// do one job and are never resumed on their own; "offline" is a perch whose
// owner signed off but kept it.
namespace perch_state {
inline constexpr std::string_view listener = "listener";
inline constexpr std::string_view working = "working";
inline constexpr std::string_view offline = "offline";
}  // namespace perch_state

// What the perch is doing: waiting for messages to be collected ("listen"),
// or having a poll collect them as they come ("poll").
namespace perch_mode {
inline constexpr std::string_view listen = "listen";
inline constexpr std::string_view poll = "poll";
}  // namespace perch_mode

struct PerchRecord {
    std::string vesk_id;
    long long pid = 0;        // the process that owns the perch now
    std::string mode;
    std::string started;      // RFC 3339, UTC
    std::string session_id;   // empty when the owner had no session
    std::string state;

    bool is_worker() const { return state == perch_state::working; }
    bool is_signed_off() const { return state == perch_state::offline; }
};

// A fresh listener record, started now.
PerchRecord new_perch_record(std::string id, long long owner_pid, std::string session_id);

// Compact JSON with the keys in the order of the struct.
std::string to_json(const PerchRecord& record);

// Reads a record written by any vesk. Every key of the record must be there
// with its type; keys added by newer writers are ignored. Throws JsonError.
PerchRecord perch_record_from_json(std::string_view text);

}  // namespace vesk

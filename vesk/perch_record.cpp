/*
 * Makes fresh perch records and turns records into flat JSON and back; writer and reader share six
 * keys, so renaming one means changing both.
 */
#include "vesk/perch_record.hpp"

#include "vesk/timestamp.hpp"

namespace vesk {

PerchRecord new_perch_record(std::string id, long long owner_pid, std::string session_id) {
    PerchRecord record;
    record.vesk_id = std::move(id);
    record.pid = owner_pid;
    record.mode = perch_mode::listen;
    record.started = rfc3339_utc_now();
    record.session_id = std::move(session_id);
    record.state = perch_state::listener;
    return record;
}

// A poll compares this text with what it wrote earlier to detect a changed record, so every field
// must appear, in a fixed order.
std::string to_json(const PerchRecord& record) {
    FlatObject object;
    object.add("vesk_id", record.vesk_id);
    object.add("pid", record.pid);
    object.add("mode", record.mode);
    object.add("started", record.started);
    object.add("session_id", record.session_id);
    object.add("state", record.state);
    return write_flat_json(object);
}

PerchRecord perch_record_from_json(std::string_view text) {
    const FlatObject object = read_flat_json(text);
    PerchRecord record;
    record.vesk_id = string_field(object, "vesk_id");
    record.pid = integer_field(object, "pid");
    record.mode = string_field(object, "mode");
    record.started = string_field(object, "started");
    record.session_id = string_field(object, "session_id");
    // Any string is accepted here; one other than "working" or "offline" leaves is_worker and
    // is_signed_off both false.
    record.state = string_field(object, "state");
    return record;
}

}  // namespace vesk

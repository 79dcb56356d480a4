// Creating, renewing, listing and removing perches.
#include "vesk/command_context.hpp"
#include "vesk/perch_id.hpp"
#include "vesk/timestamp.hpp"

#include "platform/process_info.hpp"

namespace vesk {

namespace {

// A perch belongs to the session that set it up: the process that ran vesk,
// not this short-lived vesk itself.
long long owning_process() { return nv::platform::parent_process_id(); }

// Both tests are needed: a perch that signed off counts as offline even while its process runs,
// and one whose process ended without signing off is offline too.
bool is_online(const PerchRecord& record) {
    return !record.is_signed_off() && nv::platform::process_is_alive(record.pid);
}

}  // namespace

// Both id checks come before anything is written, so a refused id leaves no new perch behind. A
// caller without a session id gets an empty one in the record, which run_list shows as "-".
int run_setup(Context& context, const Args& args) {
    const std::string& id = args.positional.at(0);
    if (!context.ids_are_valid({id})) return exit_code::usage;
    if (const auto first = context.veskery.perch_sharing_folder_with(id)) {
        context.io.err << "vesk: perch id " << quoted_for_display(id) << " differs from the perch "
                       << quoted_for_display(*first)
                       << " only in case, and this system keeps both in one folder; choose another id\n";
        return exit_code::usage;
    }
    context.veskery.set_up_perch(new_perch_record(id, owning_process(), context.session_id().value_or("")));
    context.io.err << "READY:" << id << "\n";
    return exit_code::ok;
}

int run_stop(Context& context, const Args& args) {
    const bool all = args.has("--all");
    // The two sides are equal exactly when the call is ambiguous or empty: "--all" with an id
    // gives true == true, and neither gives false == false.
    if (all == !args.positional.empty()) throw UsageError("stop takes either one perch id or --all");
    if (all) {
        for (const auto& id : context.veskery.perch_ids()) {
            // A perch that went away after the ids were listed gets no line of its own.
            if (context.veskery.remove_perch(id)) context.io.err << "STOPPED:" << id << "\n";
        }
        context.io.err << "STOPPED:all\n";
        return exit_code::ok;
    }
    const std::string& id = args.positional.front();
    if (!context.ids_are_valid({id})) return exit_code::usage;
    // Stopping a perch that is not there leaves it not there: done as well.
    if (!context.veskery.remove_perch(id)) context.io.err << "vesk: there was no perch '" << id << "'\n";
    context.io.err << "STOPPED:" << id << "\n";
    return exit_code::ok;
}

// Rows go to the output stream as tab-separated columns, while notices go to the error stream, so
// a script can read the rows alone.
int run_list(Context& context, const Args& args) {
    const bool all = args.has("--all");
    const auto entries = context.veskery.entries();
    bool any_online = false;
    for (const auto& entry : entries) {
        // An unreadable record does not end the listing or change the exit code, and it never
        // counts as online.
        if (!entry.record) {
            context.io.err << "vesk: cannot read perch " << quoted_for_display(entry.id) << ": " << entry.problem << "\n";
            if (all) context.io.out << entry.id << "\tunreadable\n";
            continue;
        }
        const PerchRecord& record = *entry.record;
        const bool online = is_online(record);
        // Counted before the filter below, so the closing notice appears only when no online perch
        // was found.
        any_online = any_online || online;
        if (!online && !all) continue;
        context.io.out << entry.id << '\t' << (online ? "online" : "offline") << '\t' << record.state << '\t'
                       << record.pid << '\t' << (record.session_id.empty() ? "-" : record.session_id) << "\n";
    }
    if (!all && !any_online) context.io.err << "No online listeners. Pass --all to include offline.\n";
    if (all && entries.empty()) context.io.err << "No perches.\n";
    return exit_code::ok;
}

// Renews the perch in place: fields not set here keep the values read from the old record.
int run_reboot(Context& context, const Args& args) {
    const auto [id, failed_with] = context.own_perch(args.at(0), "Name the perch: vesk reboot ID");
    if (!id) return failed_with;

    PerchRecord record;
    try {
        record = context.veskery.read_record(*id);
        record.pid = owning_process();
        record.mode = perch_mode::listen;
        // Replaces the offline state that run_live_signoff may have left.
        record.state = perch_state::listener;
        record.started = rfc3339_utc_now();
        // Without a current session id the recorded one stays.
        if (auto session = context.session_id()) record.session_id = *session;
    } catch (const std::exception& error) {
        context.io.err << "vesk: the record of perch '" << *id << "' was unreadable (" << error.what()
                       << "); writing a new one\n";
        // Replaces the whole record, so nothing half-updated before the exception is carried over.
        record = new_perch_record(*id, owning_process(), context.session_id().value_or(""));
    }
    context.veskery.set_up_perch(record);
    context.io.err << "READY:" << *id << "\n";
    return exit_code::ok;
}

}  // namespace vesk

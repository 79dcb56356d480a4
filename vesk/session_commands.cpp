// Session bookkeeping: which perches a restarted session can take up again,
// and clearing away the perches a session left behind.
#include "vesk/command_context.hpp"
#include "vesk/perch_id.hpp"

#include "platform/process_info.hpp"

namespace vesk {

int run_session_resume(Context& context, const Args&) {
    // Every session's perches, not only the caller's: a resumed session runs
    // under a new session id and looks for the perches of its old one.
    std::size_t listed = 0;
    for (const auto& entry : context.veskery.entries()) {
        if (!entry.record) {
            context.io.err << "vesk: cannot read perch " << quoted_for_display(entry.id) << ": " << entry.problem << "\n";
            continue;
        }
        const PerchRecord& record = *entry.record;
        // Workers belong to the job that started them and end with it.
        if (record.is_worker()) continue;
        const bool running = nv::platform::process_is_alive(record.pid);
        context.io.out << entry.id << '\t' << (record.session_id.empty() ? "-" : record.session_id) << '\t'
                       << (running ? "running" : "stopped") << '\t' << record.started << "\n";
        ++listed;
    }
    if (listed == 0) {
        context.io.err << "No perches to resume.\n";
    } else {
        context.io.err << "Take one up again with: vesk reboot ID\n";
    }
    return exit_code::ok;
}

int run_cleanup_session(Context& context, const Args&) {
    const auto session = context.session_id();
    if (!session) {
        context.io.err << "No current session (VESK_SESSION_ID is not set); nothing to clean up.\n";
        return exit_code::ok;
    }
    std::size_t removed = 0;
    for (const auto& entry : context.veskery.entries()) {
        if (!entry.record || entry.record->session_id != *session) continue;
        // A perch whose process still runs is in use, whatever its session.
        if (nv::platform::process_is_alive(entry.record->pid)) continue;
        if (context.veskery.remove_perch(entry.id)) {
            context.io.err << "STOPPED:" << entry.id << "\n";
            ++removed;
        }
    }
    context.io.err << "Removed " << removed << " stale perch(es) of session '" << *session << "'.\n";
    return exit_code::ok;
}

}  // namespace vesk

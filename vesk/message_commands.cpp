// Sending messages into a perch's inbox and answering them.
#include "platform/error.hpp"
#include "vesk/command_context.hpp"

#include "vesk/mailbox.hpp"
#include "vesk/timestamp.hpp"

#include <filesystem>
#include <system_error>

namespace vesk {

namespace {

bool has_inbox(const Context& context, const std::string& id) {
    std::error_code error;
    return std::filesystem::is_directory(context.veskery.inbox(id), error);
}

// Whether `target` can take a message; prints NO_PERCH or the problem when
// it cannot.
bool can_receive(const Context& context, const std::string& target) {
    if (!context.perch_exists(target)) return false;
    if (has_inbox(context, target)) return true;
    context.io.err << "vesk: perch '" << target << "' has no inbox; 'vesk reboot " << target << "' repairs it\n";
    return false;
}

// Spools the body on standard input from `sender` into `target`'s inbox and
// says so with `marker` ("SENT:", "REPLIED:"). When only the folder's flush
// failed the message is in the inbox all the same: that is said too, but is
// no failure, since a sender that retried would deliver it twice.
int spool_from_stdin(Context& context, const std::string& sender, const std::string& target, bool deferred,
                     std::string_view marker) {
    std::error_code unflushed;
    spool_message(context.veskery.inbox(target), {sender, rfc3339_utc_now(), deferred, context.io.read_stdin()},
                  &unflushed);
    context.io.err << marker << target << "\n";
    if (unflushed) {
        context.io.err << "note: delivered, but the inbox could not be flushed to disk: "
                       << nv::platform::describe(unflushed) << "\n";
    }
    return exit_code::ok;
}

// deliver and send: TARGET [SENDER], the body on standard input.
int send_from_caller(Context& context, const Args& args, bool deferred, std::string_view hint) {
    const std::string& target = args.positional.at(0);
    const auto explicit_sender = args.at(1);
    if (!context.ids_are_valid({target}) || !context.id_is_valid(explicit_sender)) return exit_code::usage;
    // Who sends is settled before the target is looked at: a caller without
    // an identity learns that first, whatever the target.
    const auto sender = context.caller_perch(explicit_sender, hint);
    if (!sender) return exit_code::failure;
    if (!can_receive(context, target)) return exit_code::failure;
    return spool_from_stdin(context, *sender, target, deferred, "SENT:");
}

// The newest message from `sender` that `own` still has waiting or that a
// poll is handing out right now, else the last one a poll handed out.
std::optional<Message> last_message_from(const Context& context, const std::string& own,
                                         const std::string& sender) {
    // In the order a message moves, so that one moving on meanwhile is met
    // again further along.
    if (has_inbox(context, own)) {
        if (auto waiting = newest_waiting_from(context.veskery.inbox(own), sender)) return waiting;
    }
    if (auto handed_out = newest_held_from(context.veskery.claimed(own), sender)) return handed_out;
    return last_received(context.veskery.received(own), sender);
}

}  // namespace

int run_deliver(Context& context, const Args& args) {
    return send_from_caller(context, args, false,
                            "Pass your own id (vesk deliver TARGET YOUR_ID) or use vesk send TARGET YOUR_ID.");
}

int run_send(Context& context, const Args& args) {
    return send_from_caller(context, args, args.has("--deferred"),
                            "Pass your own id: vesk send TARGET YOUR_ID [--deferred].");
}

int run_reply(Context& context, const Args& args) {
    const std::string& answered = args.positional.at(0);
    if (!context.ids_are_valid({answered})) return exit_code::usage;
    const auto [own, failed_with] = context.own_perch(args.at(1), "Pass your own id: vesk reply ANSWERED YOUR_ID.");
    if (!own) return failed_with;

    if (!last_message_from(context, *own, answered)) {
        context.io.err << "NO_MESSAGES:" << answered << "\n";
        return exit_code::failure;
    }
    if (!can_receive(context, answered)) return exit_code::failure;
    return spool_from_stdin(context, *own, answered, false, "REPLIED:");
}

}  // namespace vesk

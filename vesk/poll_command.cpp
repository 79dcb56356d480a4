// poll: waits for messages to one perch and prints them as they come.
//
// The poll watches the perch folder and looks at the inbox after every
// change. A deferred message alone does not end the wait; the first normal
// one does, and then everything waiting goes out, oldest first. While it
// runs, the poll is the perch's owning process in its record.
//
// Several polls may wait on one perch: each message is first taken out of
// the inbox into this poll's own claim (see mailbox.hpp), and only what this
// poll took is printed. It is let go of only once printed, so a poll killed
// at any moment loses nothing: the next poll puts what it held back.
#include "vesk/command_context.hpp"

#include "vesk/mailbox.hpp"

#include "common/utf8_path.hpp"
#include "platform/dir_watch.hpp"
#include "platform/error.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>

namespace vesk {

using nv::common::utf8_of;

namespace {

// How long a wait may last without any change before the poll looks again
// anyway; it only matters if a change notification were ever missed.
constexpr std::chrono::milliseconds recheck_interval{500};

// Records this process as the perch's owner for as long as the poll runs,
// then gives the perch back to the owner it had, unless someone else has
// taken it over in the meantime or the perch is gone.
class PollRegistration {
public:
    PollRegistration(const Veskery& veskery, const std::string& id)
        : veskery_(veskery), id_(id), own_pid_(nv::platform::current_process_id()) {
        PerchRecord record = veskery_.read_record(id_);
        previous_pid_ = record.pid;
        previous_mode_ = record.mode;
        record.pid = own_pid_;
        record.mode = perch_mode::poll;
        veskery_.write_record(record);
    }
    PollRegistration(const PollRegistration&) = delete;
    PollRegistration& operator=(const PollRegistration&) = delete;

    ~PollRegistration() {
        try {
            if (!veskery_.has_perch(id_)) return;
            PerchRecord record = veskery_.read_record(id_);
            if (record.pid != own_pid_) return;
            record.pid = previous_pid_;
            record.mode = previous_mode_;
            veskery_.write_record(record);
        } catch (const std::exception&) {
            // The record changed under us in a way we cannot read; it is
            // not ours to repair on the way out.
        }
    }

private:
    const Veskery& veskery_;
    std::string id_;
    long long own_pid_;
    long long previous_pid_ = 0;
    std::string previous_mode_;
};

// The inbox's messages, or nothing when the inbox is not there (any more).
std::optional<InboxContents> list_inbox(const std::filesystem::path& inbox) {
    try {
        return read_inbox(inbox);
    } catch (const std::filesystem::filesystem_error&) {
        std::error_code error;
        if (!std::filesystem::is_directory(inbox, error)) return std::nullopt;
        throw;
    }
}

void print_message(std::ostream& out, const Message& message) {
    out << message.body;
    if (!message.body.empty() && message.body.back() != '\n') out << '\n';
    out << "__REPLY_TO__:" << message.sender << '\n';
}

}  // namespace

int run_poll(Context& context, const Args& args) {
    const std::string& id = args.positional.at(0);
    if (!context.ids_are_valid({id})) return exit_code::usage;
    const Veskery& veskery = context.veskery;
    std::ostream& err = context.io.err;

    if (args.has("--setup") && !veskery.has_perch(id)) {
        veskery.set_up_perch(
            new_perch_record(id, nv::platform::parent_process_id(), context.session_id().value_or("")));
        err << "READY:" << id << "\n";
    }
    if (!context.perch_exists(id)) return exit_code::failure;
    const auto inbox = veskery.inbox(id);

    // A perch stopped while this poll starts takes its folder away under
    // the steps below; the poll then ends as it would a moment later.
    const auto removed = [&] {
        if (veskery.has_perch(id)) return false;
        err << "vesk: perch '" << id << "' was removed; poll ends\n";
        return true;
    };

    // The watch starts before the first look, so a message that lands
    // between a look and the wait after it still ends that wait.
    std::optional<nv::platform::DirWatch> watch;
    try {
        watch.emplace(nv::platform::DirWatch::start(veskery.perch_folder(id)));
    } catch (const std::exception&) {
        if (removed()) return exit_code::ok;
        throw;
    }
    std::optional<PollRegistration> registration;
    try {
        registration.emplace(veskery, id);
    } catch (const std::exception& error) {
        if (removed()) return exit_code::ok;
        err << "vesk: cannot take over perch '" << id << "': " << error.what() << "; 'vesk reboot " << id
            << "' renews its record\n";
        return exit_code::failure;
    }

    std::set<std::filesystem::path> reported_unreadable;
    bool inbox_was_missing = false;
    InboxClaim claim(inbox, veskery.claimed(id));
    for (;;) {
        if (removed()) return exit_code::ok;
        // Messages that a poll which has died was holding are waiting again.
        recover_abandoned_claims(inbox, veskery.claimed(id));
        std::optional<InboxContents> listed = list_inbox(inbox);
        if (!listed) {
            // A perch being removed loses its inbox first when it cannot be
            // renamed away in one step; only an inbox that stays missing
            // while its perch stays is damage.
            if (inbox_was_missing) {
                err << "vesk: perch '" << id << "' has no inbox; 'vesk reboot " << id << "' repairs it\n";
                return exit_code::failure;
            }
            inbox_was_missing = true;
            watch->wait(recheck_interval);
            continue;
        }
        inbox_was_missing = false;
        const InboxContents& contents = *listed;
        for (const auto& bad : contents.unreadable) {
            if (reported_unreadable.insert(bad.file).second) {
                err << "vesk: leaving unreadable message " << utf8_of(bad.file.filename()) << " in the inbox: "
                    << bad.problem << "\n";
            }
        }
        if (!contents.has_waking_message()) {
            watch->wait(recheck_interval);
            continue;
        }
        // Another poll may have taken everything first; then look again.
        const std::vector<SpooledMessage> taken = claim.take(contents);
        if (taken.empty()) continue;

        for (const auto& spooled : taken) print_message(context.io.out, spooled.message);
        context.io.out.flush();
        if (!context.io.out) {
            claim.put_back();
            err << "vesk: cannot write to standard output; the messages stay in the inbox\n";
            return exit_code::failure;
        }
        // Handed out: keep each as the sender's last message, for replies,
        // and let go of it.
        try {
            for (const auto& spooled : taken) {
                remember_received(veskery.received(id), spooled.message);
                if (const std::error_code error = claim.finish(spooled)) {
                    err << "vesk: cannot remove delivered message " << utf8_of(spooled.file.filename())
                        << ": " << nv::platform::describe(error)
                        << "; it is marked delivered and will not be printed again\n";
                }
            }
        } catch (const std::exception&) {
            // A perch stopped while its messages went out has nothing left
            // to keep them in; anything else is a real failure.
            if (veskery.has_perch(id)) throw;
        }
        if (args.has("--once")) return exit_code::ok;
    }
}

}  // namespace vesk

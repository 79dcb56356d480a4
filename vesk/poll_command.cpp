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

#include "vesk/atomic_file.hpp"
#include "vesk/mailbox.hpp"
#include "vesk/perch_id.hpp"
#include "vesk/perch_record.hpp"

#include "common/utf8_path.hpp"
#include "platform/dir_watch.hpp"
#include "platform/error.hpp"
#include "platform/file_system.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace vesk {

using nv::common::utf8_of;

namespace {

// How long a wait may last without any change before the poll looks again
// anyway; it only matters if a change notification were ever missed.
constexpr std::chrono::milliseconds recheck_interval{500};

// Records this process as the perch's owner for as long as the poll runs,
// then gives the perch back to the owner it had, unless someone else has
// taken it over in the meantime or the perch is gone.
//
// The record to give back is known from the start, so it is written then,
// while the poll waits, and giving it back is a rename: a poll that ends
// for a message makes the sender wait for no flush of it. Only when the
// record has changed meanwhile is it written anew, from what it holds then.
class PollRegistration {
public:
    PollRegistration(const Veskery& veskery, const std::string& id)
        : veskery_(veskery), id_(id), own_pid_(nv::platform::current_process_id()) {
        PerchRecord record = veskery_.read_record(id_);
        const std::string given_back = to_json(record);
        previous_pid_ = record.pid;
        previous_mode_ = record.mode;
        record.pid = own_pid_;
        record.mode = perch_mode::poll;
        veskery_.write_record(record);
        taken_over_ = to_json(record);
        prepare_hand_back(given_back);
    }
    PollRegistration(const PollRegistration&) = delete;
    PollRegistration& operator=(const PollRegistration&) = delete;

    ~PollRegistration() {
        try {
            if (!veskery_.has_perch(id_)) return;
            PerchRecord record = veskery_.read_record(id_);
            if (record.pid != own_pid_) return;
            if (hand_back_ && to_json(record) == taken_over_) {
                hand_back_->put_in_place();
                return;
            }
            record.pid = previous_pid_;
            record.mode = previous_mode_;
            veskery_.write_record(record);
        } catch (const std::exception&) {
            // The record changed under us in a way we cannot read; it is
            // not ours to repair on the way out.
        }
    }

private:
    // Writes the record to give back beside the record, first removing what
    // polls that were killed left of theirs. A failure here costs only the
    // speed of the hand-back.
    void prepare_hand_back(const std::string& given_back) {
        const std::filesystem::path record_file = veskery_.record_file(id_);
        try {
            std::vector<std::filesystem::path> names;
            for (const auto& entry : nv::platform::list_folder(record_file.parent_path())) names.push_back(entry.path);
            remove_abandoned_writes(record_file.parent_path(), names);
            hand_back_.emplace(record_file, given_back);
        } catch (const std::exception&) {
            hand_back_.reset();
        }
    }

    const Veskery& veskery_;
    std::string id_;
    long long own_pid_;
    long long previous_pid_ = 0;
    std::string previous_mode_;
    std::string taken_over_;  // the record as this poll wrote it
    std::optional<PreparedReplacement> hand_back_;
};

// The inbox's messages, or nothing when the inbox is not there (any more).
// An inbox that is there but cannot be listed ends the poll with the
// system's reason and the folder's name: waiting on would wait for ever.
std::optional<InboxContents> list_inbox(const std::filesystem::path& inbox) {
    try {
        return read_inbox(inbox);
    } catch (const std::filesystem::filesystem_error& error) {
        const bool missing = error.code() == std::errc::no_such_file_or_directory ||
                             error.code() == std::errc::not_a_directory;
        if (missing && !nv::platform::is_folder(inbox)) return std::nullopt;
        throw;
    }
}

void print_message(std::ostream& out, const Message& message) {
    out << message.body;
    if (!message.body.empty() && message.body.back() != '\n') out << '\n';
    out << "__REPLY_TO__:" << message.sender << '\n';
}

// --setup: a perch that is not there yet is made, owned by our parent
// process, and announced.
void set_up_missing_perch(Context& context, const std::string& id) {
    if (context.veskery.has_perch(id)) return;
    context.veskery.set_up_perch(
        new_perch_record(id, nv::platform::parent_process_id(), context.session_id().value_or("")));
    context.io.err << "READY:" << id << "\n";
}

// One poll of one perch, from its start to its end. What it holds is let go
// in reverse order: messages it still holds go back into the inbox, then the
// perch goes back to its owner, then the watch ends.
class PerchPoll {
public:
    PerchPoll(Context& context, const std::string& id)
        : context_(context), veskery_(context.veskery), err_(context.io.err), id_(id),
          inbox_(veskery_.inbox(id)), claim_(inbox_, veskery_.claimed(id)) {}

    // Starts watching the perch folder, then takes the perch over. The exit
    // code when the poll ends here; empty when it is ready to wait.
    std::optional<int> start() {
        // The watch starts before the first look, so a message that lands
        // between a look and the wait after it still ends that wait.
        try {
            watch_.emplace(nv::platform::DirWatch::start(veskery_.perch_folder(id_)));
        } catch (const std::exception&) {
            if (removed()) return exit_code::ok;
            throw;
        }
        try {
            registration_.emplace(veskery_, id_);
        } catch (const std::exception& error) {
            if (removed()) return exit_code::ok;
            err_ << "vesk: cannot take over perch '" << id_ << "': " << error.what() << "; 'vesk reboot " << id_
                 << "' renews its record\n";
            return exit_code::failure;
        }
        return std::nullopt;
    }

    // Looks at the inbox after every change until a message that wakes a
    // poll is there, and hands out everything waiting; with `once` the poll
    // ends after that, else it waits again. Returns the exit code.
    int deliver(bool once) {
        for (;;) {
            if (removed()) return exit_code::ok;
            // Messages that a poll which has died was holding are waiting again.
            recover_abandoned_claims(inbox_, veskery_.claimed(id_));
            std::optional<InboxContents> listed = list_inbox(inbox_);
            if (!listed) {
                if (inbox_stays_missing()) return exit_code::failure;
                watch_->wait(recheck_interval);
                continue;
            }
            inbox_was_missing_ = false;
            report_unreadable(*listed);
            if (!listed->has_waking_message()) {
                watch_->wait(recheck_interval);
                continue;
            }
            // Another poll may have taken everything first; then look again.
            const std::vector<SpooledMessage> taken = claim_.take(*listed);
            if (taken.empty()) continue;
            // A poll that ends after these waits no more: taking the watch
            // down now lets the system finish that while the messages go out,
            // instead of at the exit, where it would delay the end that the
            // sender is waiting to see.
            if (once) watch_->stop();
            if (!print(taken)) return exit_code::failure;
            let_go(taken);
            if (once) return exit_code::ok;
        }
    }

private:
    // A perch stopped while this poll runs takes its folder away under it;
    // the poll then ends as it would a moment later.
    bool removed() const {
        if (veskery_.has_perch(id_)) return false;
        err_ << "vesk: perch '" << id_ << "' was removed; poll ends\n";
        return true;
    }

    // A perch being removed loses its inbox first when it cannot be renamed
    // away in one step; only an inbox that stays missing while its perch
    // stays is damage. Reports it the second time in a row.
    bool inbox_stays_missing() {
        if (inbox_was_missing_) {
            err_ << "vesk: perch '" << id_ << "' has no inbox; 'vesk reboot " << id_ << "' repairs it\n";
            return true;
        }
        inbox_was_missing_ = true;
        return false;
    }

    // Each unreadable message is reported once per poll.
    void report_unreadable(const InboxContents& contents) {
        for (const auto& bad : contents.unreadable) {
            if (reported_unreadable_.insert(bad.file).second) {
                err_ << "vesk: leaving unreadable message " << quoted_for_display(utf8_of(bad.file.filename()))
                     << " in the inbox: " << bad.problem << "\n";
            }
        }
    }

    // Prints the taken messages. When standard output fails they go back
    // into the inbox, and false comes back.
    bool print(const std::vector<SpooledMessage>& taken) {
        for (const auto& spooled : taken) print_message(context_.io.out, spooled.message);
        context_.io.out.flush();
        if (context_.io.out) return true;
        claim_.put_back();
        err_ << "vesk: cannot write to standard output; the messages stay in the inbox\n";
        return false;
    }

    // Handed out: keeps the newest of each sender as its last message, for
    // replies, and lets go of them, durably once for all of them (see
    // let_go_of_printed for why that holds whenever the poll is killed).
    void let_go(const std::vector<SpooledMessage>& taken) {
        try {
            for (const auto& stayed : let_go_of_printed(claim_, veskery_.received(id_), taken)) {
                err_ << "vesk: cannot remove delivered message " << quoted_for_display(utf8_of(stayed.file.filename()))
                     << ": " << nv::platform::describe(stayed.error)
                     << "; it is marked delivered and will not be printed again\n";
            }
        } catch (const std::exception&) {
            // A perch stopped while its messages went out has nothing left
            // to keep them in; anything else is a real failure.
            if (veskery_.has_perch(id_)) throw;
        }
    }

    Context& context_;
    const Veskery& veskery_;
    std::ostream& err_;
    const std::string& id_;
    const std::filesystem::path inbox_;
    std::optional<nv::platform::DirWatch> watch_;
    std::optional<PollRegistration> registration_;
    std::set<std::filesystem::path> reported_unreadable_;
    bool inbox_was_missing_ = false;
    InboxClaim claim_;
};

}  // namespace

int run_poll(Context& context, const Args& args) {
    const std::string& id = args.positional.at(0);
    if (!context.ids_are_valid({id})) return exit_code::usage;
    if (args.has("--setup")) set_up_missing_perch(context, id);
    if (!context.perch_exists(id)) return exit_code::failure;
    PerchPoll poll(context, id);
    if (const std::optional<int> ended = poll.start()) return *ended;
    return poll.deliver(args.has("--once"));
}

}  // namespace vesk

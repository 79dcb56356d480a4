#include "vesk/mailbox.hpp"

#include "vesk/atomic_file.hpp"

#include "common/utf8_path.hpp"
#include "platform/durable_file.hpp"
#include "platform/file_ops.hpp"
#include "platform/process_info.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <system_error>

namespace vesk {

using nv::common::path_from_utf8;
using nv::common::utf8_of;

namespace fs = std::filesystem;

namespace {

constexpr std::string_view message_extension = ".msg";

bool is_message_file(const fs::path& path) {
    return !is_temporary_name(path) && path.extension() == message_extension;
}

// Sender ids are perch ids, which are plain file names.
fs::path received_file(const fs::path& received_folder, std::string_view sender) {
    return received_folder / path_from_utf8(std::string(sender) + std::string(message_extension));
}

// A claim folder is named "<pid>-<start>-<unique>": the claimant's process
// id and start time (which together name one process for good), then a
// unique part that keeps two polls in one process apart.
std::string own_claim_name() {
    const long long pid = nv::platform::current_process_id();
    const unsigned long long start = nv::platform::process_start_time(pid).value_or(0);
    return std::to_string(pid) + "-" + std::to_string(start) + "-" + time_ordered_unique_name();
}

// Whether the process that made the claim folder `name` still runs; a name
// that is not a claim folder's counts as running, so it is never touched.
bool claimant_runs(const std::string& name) {
    long long pid = 0;
    unsigned long long start = 0;
    const char* const end = name.data() + name.size();
    const auto [after_pid, pid_error] = std::from_chars(name.data(), end, pid);
    if (pid_error != std::errc{} || after_pid == end || *after_pid != '-') return true;
    const auto [after_start, start_error] = std::from_chars(after_pid + 1, end, start);
    if (start_error != std::errc{} || after_start == end || *after_start != '-') return true;
    return nv::platform::process_still_runs(pid, start);
}

bool is_gone(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// The marker of a handed-out message whose file could not be removed; the
// leading dot keeps it out of every listing.
fs::path delivered_marker(const fs::path& message_file) {
    return message_file.parent_path() / path_from_utf8("." + utf8_of(message_file.filename()) + ".delivered");
}

// A message that was handed out before: removed now if the system lets go
// of it (one try: the holder may keep it for long, and the next look comes
// soon), skipped in any case.
bool was_delivered(const fs::path& message_file) {
    const fs::path marker = delivered_marker(message_file);
    std::error_code error;
    if (!fs::exists(marker, error)) return false;
    if (!nv::platform::remove_file_once(message_file)) nv::platform::remove_file_once(marker);
    return true;
}

// Removes a message file that went out; see InboxClaim::finish.
std::error_code remove_delivered(const fs::path& message_file) {
    const std::error_code error = nv::platform::remove_file(message_file);
    if (error && !is_gone(error)) {
        try {
            write_file_atomically(delivered_marker(message_file), "");
        } catch (const std::exception&) {
            // No marker either: the message may be handed out again.
        }
        return error;
    }
    return {};
}

// Message files of some folders, each known by its name and the index of
// its folder: names sort as plain strings, without a path for each.
struct MessageNames {
    std::vector<fs::path> folders;
    std::vector<std::pair<fs::path::string_type, std::size_t>> files;

    void add(const fs::directory_entry& entry) {
        if (is_message_file(entry.path())) files.emplace_back(entry.path().filename().native(), folders.size() - 1);
    }
};

// The newest message from `sender` among `names`: read newest first, and
// only until it is found.
std::optional<Message> newest_from(MessageNames names, std::string_view sender) {
    // Names start with the time of sending, so name order is arrival order.
    std::sort(names.files.begin(), names.files.end(),
              [](const auto& a, const auto& b) { return b.first < a.first; });
    for (const auto& [name, folder] : names.files) {
        const fs::path file = names.folders[folder] / name;
        if (was_delivered(file)) continue;
        try {
            Message message = message_from_json(read_whole_file(file));
            if (message.sender == sender) return message;
        } catch (const std::exception&) {
            // Taken, printed or let go of meanwhile (the caller looks there
            // next), or not a message at all.
        }
    }
    return std::nullopt;
}

// Keeps each of `messages` as the last one collected from its sender, then
// flushes the folder once for all of them; `step_done` after each step.
void write_records(const fs::path& received_folder, const std::vector<const Message*>& messages,
                   const std::function<void()>& step_done) {
    // Only the folder itself: creating its parents would bring back a perch
    // that was stopped a moment ago.
    std::error_code ignored;
    fs::create_directory(received_folder, ignored);
    for (const Message* message : messages) {
        write_file_atomically_unflushed(received_file(received_folder, message->sender), to_json(*message));
        step_done();
    }
    try {
        nv::platform::sync_folder(received_folder);
    } catch (const std::system_error&) {
        // A folder that cannot be flushed: the records stand for every
        // process; only a machine that stops now could lose them.
    }
    step_done();
}

}  // namespace

bool InboxContents::has_waking_message() const {
    return std::any_of(messages.begin(), messages.end(),
                       [](const SpooledMessage& spooled) { return !spooled.message.deferred; });
}

fs::path spool_message(const fs::path& inbox, const Message& message, std::error_code* unflushed) {
    const fs::path file = inbox / path_from_utf8(time_ordered_unique_name() + std::string(message_extension));
    const std::error_code flush_error = write_file_atomically(file, to_json(message));
    if (unflushed) *unflushed = flush_error;
    return file;
}

InboxContents read_inbox(const fs::path& inbox) {
    std::vector<fs::path> files;
    std::vector<fs::path> unfinished;
    for (const auto& entry : fs::directory_iterator(inbox)) {
        if (is_message_file(entry.path())) files.push_back(entry.path());
        else if (is_temporary_name(entry.path())) unfinished.push_back(entry.path());
    }
    // A sender killed mid-write left its temporary file: nobody else would remove it.
    remove_abandoned_writes(inbox, unfinished);
    // Names start with the time of sending, so name order is arrival order.
    std::sort(files.begin(), files.end());

    InboxContents contents;
    for (auto& file : files) {
        try {
            contents.messages.push_back({file, message_from_json(read_whole_file(file))});
        } catch (const fs::filesystem_error& error) {
            // Collected by another poll between listing and reading.
            if (error.code() == std::errc::no_such_file_or_directory) continue;
            contents.unreadable.push_back({file, error.what()});
        } catch (const std::exception& error) {
            contents.unreadable.push_back({file, error.what()});
        }
    }
    return contents;
}

InboxClaim::InboxClaim(fs::path inbox, fs::path claimed_folder)
    : inbox_(std::move(inbox)), claimed_folder_(std::move(claimed_folder)) {}

InboxClaim::~InboxClaim() {
    put_back();
    if (own_folder_.empty()) return;
    std::error_code ignored;
    fs::remove(own_folder_, ignored);
}

std::vector<SpooledMessage> InboxClaim::take(const InboxContents& contents) {
    std::vector<SpooledMessage> taken;
    std::error_code kind_error;
    // Made again should someone have removed it, or every rename into it
    // would fail as if another poll had been first.
    if (!own_folder_.empty() && !fs::is_directory(own_folder_, kind_error)) own_folder_.clear();
    if (own_folder_.empty()) {
        // Only these two folders, never their parents: a perch removed a
        // moment ago stays removed, and simply has nothing left to take.
        std::error_code error;
        fs::create_directory(claimed_folder_, error);
        if (error) {
            if (is_gone(error)) return taken;
            throw fs::filesystem_error("cannot create folder", claimed_folder_, error);
        }
        const fs::path own = claimed_folder_ / path_from_utf8(own_claim_name());
        fs::create_directory(own, error);
        if (error) {
            if (is_gone(error)) return taken;
            throw fs::filesystem_error("cannot create folder", own, error);
        }
        own_folder_ = own;
    }
    const auto take_one = [&](const SpooledMessage& waiting) {
        const fs::path claimed = own_folder_ / waiting.file.filename();
        // Waits out a scanner or reader that has the file open for a moment
        // (Windows); the claim's own name is new, so nothing is replaced.
        std::error_code error;
        try {
            nv::platform::replace_file(waiting.file, claimed);
        } catch (const fs::filesystem_error& failure) {
            error = failure.code();
        }
        // Gone: another poll was first, or the perch was removed. Asked of
        // the file itself, since not every system says "not found" then.
        std::error_code exists_error;
        if (error && (is_gone(error) || !fs::exists(waiting.file, exists_error))) return;
        if (error) throw fs::filesystem_error("cannot take message", waiting.file, claimed, error);
        held_.insert(claimed.native());
        taken.push_back({claimed, waiting.message});
    };
    for (const auto& waiting : contents.messages) {
        if (!waiting.message.deferred) take_one(waiting);
    }
    if (taken.empty()) return taken;
    for (const auto& waiting : contents.messages) {
        if (waiting.message.deferred) take_one(waiting);
    }
    // Names start with the time of sending, so name order is arrival order.
    std::sort(taken.begin(), taken.end(),
              [](const SpooledMessage& a, const SpooledMessage& b) { return a.file.filename() < b.file.filename(); });
    return taken;
}

std::error_code InboxClaim::finish(const SpooledMessage& taken) {
    // Off the held list whatever happens: put back, it would go out again.
    held_.erase(taken.file.native());
    return remove_delivered(taken.file);
}

void InboxClaim::put_back() noexcept {
    for (const auto& held : held_) {
        const fs::path claimed(held);
        std::error_code ignored;
        fs::rename(claimed, inbox_ / claimed.filename(), ignored);
    }
    held_.clear();
}

std::size_t recover_abandoned_claims(const fs::path& inbox, const fs::path& claimed_folder) {
    std::size_t recovered = 0;
    std::error_code error;
    for (const auto& claim : fs::directory_iterator(claimed_folder, error)) {
        if (claimant_runs(utf8_of(claim.path().filename()))) continue;
        std::error_code list_error;
        for (const auto& entry : fs::directory_iterator(claim.path(), list_error)) {
            if (!is_message_file(entry.path()) || was_delivered(entry.path())) continue;
            // Another poll may be recovering the same folder: one rename wins.
            std::error_code move_error;
            fs::rename(entry.path(), inbox / entry.path().filename(), move_error);
            if (!move_error) ++recovered;
        }
        // Fails while another poll is still emptying it; that one removes it.
        std::error_code ignored;
        fs::remove(claim.path(), ignored);
    }
    return recovered;
}

std::vector<SpooledMessage> read_claimed(const fs::path& claimed_folder) {
    std::vector<SpooledMessage> messages;
    std::error_code error;
    for (const auto& claim : fs::directory_iterator(claimed_folder, error)) {
        std::error_code list_error;
        for (const auto& entry : fs::directory_iterator(claim.path(), list_error)) {
            if (!is_message_file(entry.path()) || was_delivered(entry.path())) continue;
            try {
                messages.push_back({entry.path(), message_from_json(read_whole_file(entry.path()))});
            } catch (const std::exception&) {
                // Printed and removed meanwhile; or not a message at all.
            }
        }
    }
    std::sort(messages.begin(), messages.end(), [](const SpooledMessage& a, const SpooledMessage& b) {
        return a.file.filename() < b.file.filename();
    });
    return messages;
}

std::optional<Message> newest_waiting_from(const fs::path& inbox, std::string_view sender) {
    MessageNames names;
    names.folders.push_back(inbox);
    for (const auto& entry : fs::directory_iterator(inbox)) names.add(entry);
    return newest_from(std::move(names), sender);
}

std::optional<Message> newest_held_from(const fs::path& claimed_folder, std::string_view sender) {
    MessageNames names;
    std::error_code error;
    for (const auto& claim : fs::directory_iterator(claimed_folder, error)) {
        names.folders.push_back(claim.path());
        std::error_code list_error;
        for (const auto& entry : fs::directory_iterator(claim.path(), list_error)) names.add(entry);
    }
    return newest_from(std::move(names), sender);
}

void remember_received(const fs::path& received_folder, const Message& message) {
    write_records(received_folder, {&message}, [] {});
}

std::vector<UnremovedMessage> let_go_of_printed(InboxClaim& claim, const fs::path& received_folder,
                                                const std::vector<SpooledMessage>& printed,
                                                const std::function<void()>& between_steps) {
    const std::function<void()> step_done = [&] {
        if (between_steps) between_steps();
    };
    // Why the record stays right whenever the poll is killed (or the machine
    // stops) between two of these steps. A message is printed before this
    // is called, and is held in the claim's folder until its file goes in
    // the last step; a held message of a poll that is gone goes back into
    // the inbox and out once more (recover_abandoned_claims), and meanwhile
    // `reply` finds it where it is held (newest_held_from) before it looks at
    // the record. So:
    // - Killed before the records are written: every message is still held
    //   and comes out again; the records are those of earlier batches.
    // - Killed between two records: those written name printed messages,
    //   the newest of their sender in this batch; the rest are as before,
    //   and every message is still held.
    // - Killed once the records are written, before the folder is flushed:
    //   for a killed process the records stand (the system has them); a
    //   machine that stops may lose their names, but nothing was let go
    //   yet, so every message comes back as well.
    // - Killed while letting go: the records are on disk, each naming the
    //   newest printed message of its sender; what is let go is named by
    //   its sender's record or is older than what it names, and what is
    //   still held comes out again.
    // The record never names a message that was not printed, and a printed
    // message is never let go before the record of its sender names it or
    // a newer one. That is why one flush for the batch is enough: each
    // record's content is flushed before its rename, and the rename of
    // every record before the first file is let go.
    std::map<std::string_view, const SpooledMessage*> newest;
    for (const SpooledMessage& spooled : printed) {
        const SpooledMessage*& kept = newest[spooled.message.sender];
        // Names start with the time of sending: the later name is the newer.
        if (!kept || kept->file.filename() < spooled.file.filename()) kept = &spooled;
    }
    std::vector<const Message*> records;
    for (const auto& [sender, spooled] : newest) records.push_back(&spooled->message);
    if (!records.empty()) write_records(received_folder, records, step_done);
    std::vector<UnremovedMessage> unremoved;
    for (const SpooledMessage& spooled : printed) {
        if (const std::error_code error = claim.finish(spooled)) unremoved.push_back({spooled.file, error});
        step_done();
    }
    return unremoved;
}

std::optional<Message> last_received(const fs::path& received_folder, std::string_view sender) {
    const fs::path file = received_file(received_folder, sender);
    std::error_code error;
    if (!fs::exists(file, error)) return std::nullopt;
    return message_from_json(read_whole_file(file));
}

}  // namespace vesk

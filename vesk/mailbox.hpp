// A perch's mail on disk: the inbox, where each waiting message is one file,
// the claimed folder, where each poll keeps the messages it has taken out of
// the inbox until they are printed, and the received folder, which keeps the
// last message collected from each sender so that it can still be answered
// after a poll took it.
//
// What this gives, with any number of senders and polls on one perch:
// - A message is spooled whole or not at all: written under a temporary name,
//   flushed to disk, renamed into the inbox, and the inbox flushed, before
//   the sender is told it was sent.
// - Each message goes to exactly one poll: a poll takes a message by renaming
//   it into a folder of its own, and a rename of one file succeeds for one
//   poll only.
// - A poll that dies holding messages loses none: its folder names its
//   process, and the next poll that finds that process gone puts the
//   messages back into the inbox. A poll that died after printing a message
//   but before letting go of it makes that message come out once more.
#pragma once

#include "vesk/message.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace vesk {

struct SpooledMessage {
    std::filesystem::path file;
    Message message;
};

struct UnreadableMessage {
    std::filesystem::path file;
    std::string problem;
};

struct InboxContents {
    std::vector<SpooledMessage> messages;  // oldest first
    std::vector<UnreadableMessage> unreadable;

    bool has_waking_message() const;
};

// Puts `message` into `inbox` as a new file (unique name, written under a
// temporary name and renamed into place) and returns its path once the file
// and its inbox entry are on disk. Once the file is in place the message is
// delivered: an inbox that then cannot be flushed to disk only sets
// `unflushed` (when given). Throws when the message could not be delivered.
std::filesystem::path spool_message(const std::filesystem::path& inbox, const Message& message,
                                    std::error_code* unflushed = nullptr);

// The messages waiting in `inbox`. Unfinished writes are not looked at; a
// file that cannot be read is listed as unreadable and left where it is.
// Throws std::filesystem::filesystem_error when the inbox cannot be listed.
InboxContents read_inbox(const std::filesystem::path& inbox);

// The messages one poll has taken out of an inbox to print. Its folder under
// the perch's claimed folder is made on the first take; whatever it still
// holds when it goes away goes back into the inbox, and the folder with it.
class InboxClaim {
public:
    InboxClaim(std::filesystem::path inbox, std::filesystem::path claimed_folder);
    InboxClaim(const InboxClaim&) = delete;
    InboxClaim& operator=(const InboxClaim&) = delete;
    ~InboxClaim();

    // Takes those messages of `contents` that no other poll took first: the
    // ones that wake a poll, then, once at least one of those is taken, the
    // deferred ones too, since a woken poll hands out everything waiting.
    // Returns them oldest first, their files now in this claim's folder;
    // none when there was nothing left to take or the perch is gone. Throws
    // std::filesystem::filesystem_error when a message cannot be moved.
    std::vector<SpooledMessage> take(const InboxContents& contents);

    // The message went out: its file is removed. When the system will not
    // let go of the file (someone else holds it open for longer than we
    // wait, which happens on Windows), a marker beside it records that it
    // went out, so that neither this claim nor a poll recovering it hands it
    // out again; a later look removes both. Returns the error when the file
    // stays.
    std::error_code finish(const SpooledMessage& taken);

    // Every message still held goes back into the inbox, under its old name.
    void put_back() noexcept;

private:
    std::filesystem::path inbox_;
    std::filesystem::path claimed_folder_;
    std::filesystem::path own_folder_;
    // Looked up once for every message let go of: a set, so that a claim of
    // many messages costs the same per message as a claim of a few.
    std::unordered_set<std::filesystem::path::string_type> held_;
};

// Puts the messages held by polls whose process has ended back into
// `inbox`, and removes their emptied folders. Returns how many came back.
std::size_t recover_abandoned_claims(const std::filesystem::path& inbox,
                                     const std::filesystem::path& claimed_folder);

// The messages that polls hold at the moment, oldest first.
std::vector<SpooledMessage> read_claimed(const std::filesystem::path& claimed_folder);

// The newest message from `sender` waiting in `inbox`, and the newest one
// that polls hold at the moment. Only files newer than it are read, so the
// answer for a sender who wrote lately costs one listing, however full the
// inbox. Throws std::filesystem::filesystem_error when the inbox cannot be
// listed.
std::optional<Message> newest_waiting_from(const std::filesystem::path& inbox, std::string_view sender);
std::optional<Message> newest_held_from(const std::filesystem::path& claimed_folder, std::string_view sender);

// Keeps `message` as the last one collected from its sender.
void remember_received(const std::filesystem::path& received_folder, const Message& message);

// A message that went out but whose file stayed (see InboxClaim::finish).
struct UnremovedMessage {
    std::filesystem::path file;
    std::error_code error;
};

// Lets go of messages of `claim` that went out (printed): keeps the newest
// of each sender among them as its last message received, on disk, and
// only then lets go of every one of them, all for one flush of the received
// folder however many there are. Returns those whose file stayed; throws
// what remember_received throws, before letting go of any.
// `between_steps`, when given, is called between any two steps that change
// the disk: tests stand a kill in its place.
std::vector<UnremovedMessage> let_go_of_printed(InboxClaim& claim, const std::filesystem::path& received_folder,
                                                const std::vector<SpooledMessage>& printed,
                                                const std::function<void()>& between_steps = {});

// The last message collected from `sender`, if any.
std::optional<Message> last_received(const std::filesystem::path& received_folder, std::string_view sender);

}  // namespace vesk

// A perch's mail on disk: the inbox, where each waiting message is one file,
// and the received folder, which keeps the last message collected from each
// sender so that it can still be answered after a poll took it.
#pragma once

#include "vesk/message.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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
// temporary name and renamed into place); returns its path.
std::filesystem::path spool_message(const std::filesystem::path& inbox, const Message& message);

// The messages waiting in `inbox`. Unfinished writes are not looked at; a
// file that cannot be read is listed as unreadable and left where it is.
// Throws std::filesystem::filesystem_error when the inbox cannot be listed.
InboxContents read_inbox(const std::filesystem::path& inbox);

// Takes a message that has been handed out out of the inbox. When the system
// will not let go of the file (someone else holds it open for longer than we
// wait, which happens on Windows), a marker beside it records that it was
// handed out: no poll hands it out again, and a later look at the inbox
// removes both. Returns the error when the file stays.
std::error_code remove_delivered(const std::filesystem::path& message_file);

// Keeps `message` as the last one collected from its sender.
void remember_received(const std::filesystem::path& received_folder, const Message& message);

// The last message collected from `sender`, if any.
std::optional<Message> last_received(const std::filesystem::path& received_folder, std::string_view sender);

}  // namespace vesk

#include "vesk/mailbox.hpp"

#include "vesk/atomic_file.hpp"
#include "vesk/utf8_path.hpp"

#include "platform/file_ops.hpp"

#include <algorithm>
#include <system_error>

namespace vesk {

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

}  // namespace

std::error_code remove_delivered(const fs::path& message_file) {
    const std::error_code error = nv::platform::remove_file(message_file);
    if (error) {
        try {
            write_file_atomically(delivered_marker(message_file), "");
        } catch (const std::exception&) {
            // No marker either: the message may be handed out again.
        }
    }
    return error;
}

bool InboxContents::has_waking_message() const {
    return std::any_of(messages.begin(), messages.end(),
                       [](const SpooledMessage& spooled) { return !spooled.message.deferred; });
}

fs::path spool_message(const fs::path& inbox, const Message& message) {
    const fs::path file = inbox / path_from_utf8(time_ordered_unique_name() + std::string(message_extension));
    write_file_atomically(file, to_json(message));
    return file;
}

InboxContents read_inbox(const fs::path& inbox) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(inbox)) {
        if (is_message_file(entry.path()) && !was_delivered(entry.path())) files.push_back(entry.path());
    }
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

void remember_received(const fs::path& received_folder, const Message& message) {
    // Only the folder itself: creating its parents would bring back a perch
    // that was stopped a moment ago.
    std::error_code ignored;
    fs::create_directory(received_folder, ignored);
    write_file_atomically(received_file(received_folder, message.sender), to_json(message));
}

std::optional<Message> last_received(const fs::path& received_folder, std::string_view sender) {
    const fs::path file = received_file(received_folder, sender);
    std::error_code error;
    if (!fs::exists(file, error)) return std::nullopt;
    return message_from_json(read_whole_file(file));
}

}  // namespace vesk

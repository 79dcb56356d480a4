#include "vesk/mailbox.hpp"

#include "vesk/atomic_file.hpp"
#include "vesk/utf8_path.hpp"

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

}  // namespace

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
        if (is_message_file(entry.path())) files.push_back(entry.path());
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

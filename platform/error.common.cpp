/*
 * Turns a system error into one line of text for a person to read. The error_code overload gives
 * the message, the number and a portable kind; the filesystem_error overload starts from that text
 * and appends the operation and whichever paths are set.
 */
#include "platform/error.hpp"

#include "common/utf8_path.hpp"

#include <utility>

namespace nv::platform {

namespace {

// A short, portable name for the error's kind, from the generic condition
// the error maps onto.
const char* kind_of(const std::error_code& error) {
    static const std::pair<std::errc, const char*> kinds[] = {
        {std::errc::no_such_file_or_directory, "not found"},
        {std::errc::permission_denied, "permission denied"},
        {std::errc::operation_not_permitted, "permission denied"},
        {std::errc::file_exists, "already exists"},
        {std::errc::broken_pipe, "broken pipe"},
        {std::errc::resource_unavailable_try_again, "would block"},
        {std::errc::interrupted, "interrupted"},
        {std::errc::invalid_argument, "invalid input"},
        {std::errc::not_enough_memory, "out of memory"},
        {std::errc::no_space_on_device, "storage full"},
        {std::errc::read_only_file_system, "read-only filesystem"},
        {std::errc::not_a_directory, "not a directory"},
        {std::errc::is_a_directory, "is a directory"},
        {std::errc::too_many_files_open, "too many open files"},
        {std::errc::timed_out, "timed out"},
        {std::errc::executable_format_error, "invalid executable format"},
        {std::errc::no_child_process, "no child process"},
    };
    // Comparing with an errc goes through the error's category, so the platform's own number need
    // not equal the errc value. A code that matches no entry ends up as "other".
    for (const auto& [condition, name] : kinds) {
        if (error == condition) return name;
    }
    return "other";
}

}  // namespace

std::string describe(const std::error_code& error) {
    // ENOENT on Linux ends in "(os error 2, kind: not found)".
    return message_of(error) + " (os error " + std::to_string(error.value()) + ", kind: " + kind_of(error) + ")";
}

namespace {

// The operation as the thrower named it. The standard library keeps it only
// inside what(), as "filesystem error: OPERATION: MESSAGE [PATH]"; anything
// shaped otherwise is shown whole.
std::string operation_of(const std::filesystem::filesystem_error& error) {
    std::string_view text = error.what();
    constexpr std::string_view prefix = "filesystem error: ";
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    // This has to be the library's own message(), the wording what() was built with, or the search
    // finds nothing. "filesystem error: cannot open folder: No such file or directory [/x]" is cut
    // down to "cannot open folder".
    const std::string message = ": " + error.code().message();
    if (const auto end = text.find(message); end != std::string_view::npos) return std::string(text.substr(0, end));
    return std::string(text);
}

std::string quoted(const std::filesystem::path& path) {
    return "\"" + common::utf8_of(path) + "\"";
}

}  // namespace

std::string describe(const std::filesystem::filesystem_error& error) {
    std::string text = describe(error.code()) + "; operation: " + operation_of(error);
    // An empty path counts as not given and is left out, so no empty pair of quotes appears.
    if (!error.path1().empty()) text += "; path: " + quoted(error.path1());
    if (!error.path2().empty()) text += "; second path: " + quoted(error.path2());
    return text;
}

}  // namespace nv::platform

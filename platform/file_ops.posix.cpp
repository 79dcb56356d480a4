// Replacing and removing files on POSIX systems: rename(2) already replaces
// in one step whoever has the old file open, and unlink(2) removes a name
// that is in use, so only a folder that someone still writes into is
// waited for.
#include "platform/file_ops.hpp"

#include "common/deadline.hpp"
#include "platform/error.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace nv::platform {

namespace fs = std::filesystem;

void replace_file(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw fs::filesystem_error("cannot replace file", from, to, last_os_error());
}

std::error_code rename_once(const fs::path& from, const fs::path& to) noexcept {
    // rename(2) would replace an empty folder or a file at `to`; the name
    // must be new.
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error))) return std::make_error_code(std::errc::file_exists);
    if (std::rename(from.c_str(), to.c_str()) != 0) return last_os_error();
    return {};
}

namespace {

// Whether nothing is at `path` any more, not even a dangling link.
bool is_gone(const fs::path& path) noexcept {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::error_code remove_file(const fs::path& path) noexcept {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return last_os_error();
}

std::error_code remove_file_once(const fs::path& path) noexcept { return remove_file(path); }

std::error_code remove_tree(const fs::path& path) noexcept {
    return remove_tree(path, std::chrono::steady_clock::now() + file_hold_patience);
}

namespace {

// One removal of the tree. remove_all never follows a symbolic link; it
// removes the link. A second remover (a test removing its home while an
// interrupted run's clean-up removes it too) can take an entry first, and
// remove_all then gives up on the whole tree with "no such file": another
// pass goes on at once. So only the tree being gone counts as done.
std::error_code remove_tree_once(const fs::path& path) noexcept {
    // A pass after a race follows the other remover taking at least one
    // entry, so the tree's size bounds those; this bounds the rest.
    constexpr int passes_allowed = 1000;
    std::error_code error;
    for (int pass = 0; pass < passes_allowed; ++pass) {
        error.clear();
        fs::remove_all(path, error);
        if (is_gone(path)) return {};
        if (!error) error = std::make_error_code(std::errc::directory_not_empty);  // made again meanwhile
        if (error != std::errc::no_such_file_or_directory) break;
    }
    return error;
}

// A process still writing into the tree (a child that goes on by itself)
// can add an entry between the listing and the removal of its folder, and
// a file still open on a network file system keeps a stand-in name in its
// folder until it is closed: both settle if waited for. Nothing else that
// stops a removal here goes away by waiting.
bool worth_waiting(const std::error_code& error) {
    return error == std::errc::directory_not_empty || error == std::errc::file_exists ||
           error == std::errc::device_or_resource_busy;
}

// How often a removal that met a writer is tried again.
constexpr common::Pace removal_pace{std::chrono::milliseconds(25)};

}  // namespace

std::error_code remove_tree(const fs::path& path, std::chrono::steady_clock::time_point give_up) noexcept {
    return common::ask_until([&] { return remove_tree_once(path); },
                             [](const std::error_code& error) { return !error || !worth_waiting(error); },
                             common::Deadline(give_up), removal_pace);
}

bool file_names_follow_windows_rules() noexcept { return false; }

}  // namespace nv::platform

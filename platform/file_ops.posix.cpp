// Replacing and removing files on POSIX systems: rename(2) already replaces
// in one step whoever has the old file open, and unlink(2) removes a name
// that is in use, so there is nothing to wait for.
#include "platform/file_ops.hpp"

#include "platform/error.hpp"

#include <cerrno>
#include <cstdio>
#include <thread>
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

std::error_code remove_file(const fs::path& path) noexcept {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return last_os_error();
}

std::error_code remove_file_once(const fs::path& path) noexcept { return remove_file(path); }

std::error_code remove_tree(const fs::path& path) noexcept {
    // remove_all never follows a symbolic link; it removes the link. A
    // process still writing into the tree (a child that goes on by itself)
    // can add an entry between the listing and the removal of its folder,
    // so a few more tries get what it left.
    std::error_code error;
    for (int attempt = 1; attempt <= 20; ++attempt) {
        error.clear();
        fs::remove_all(path, error);
        if (!error || error == std::errc::no_such_file_or_directory) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return error;
}

}  // namespace nv::platform

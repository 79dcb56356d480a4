// The plain calls: stat(2), opendir(3), mkdir(2), rmdir(2).
#include "platform/file_system.hpp"

#include "platform/error.hpp"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace nv::platform {

namespace fs = std::filesystem;

namespace {

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::folder;
    return FileKind::other;
}

// ENOTDIR arises when a path runs through a non-folder, as "a.txt/b" does when a.txt is a regular
// file.
bool means_missing(int code) { return code == ENOENT || code == ENOTDIR; }

// unique_ptr skips its deleter for a null pointer, so a failed opendir never reaches closedir.
struct FolderCloser {
    void operator()(DIR* folder) const noexcept { ::closedir(folder); }
};

}  // namespace

FileKind file_kind(const fs::path& path, std::error_code& error) noexcept {
    error.clear();
    struct stat info {};
    // stat follows links, so a dangling link fails with ENOENT and comes back as `missing` with no
    // error.
    if (::stat(path.c_str(), &info) == 0) return kind_of(info.st_mode);
    if (!means_missing(errno)) error = last_os_error();
    return FileKind::missing;
}

bool entry_exists(const fs::path& path) noexcept {
    struct stat info {};
    // lstat looks at the link itself, so a dangling one counts here although file_kind calls it
    // `missing`.
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<FolderEntry> list_folder(const fs::path& folder) {
    const std::unique_ptr<DIR, FolderCloser> listing(::opendir(folder.c_str()));
    if (!listing) throw fs::filesystem_error("cannot list folder", folder, last_os_error());
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and only a failure sets errno; a
        // stale value would turn the end into an error.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
            if (errno != 0) throw fs::filesystem_error("cannot list folder", folder, last_os_error());
            return entries;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        // Joining copies the name out of the dirent, which the next readdir may overwrite.
        fs::path path = folder / name;
        FileKind kind = FileKind::other;
        if (entry->d_type == DT_REG) {
            kind = FileKind::regular;
        } else if (entry->d_type == DT_DIR) {
            kind = FileKind::folder;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // A link counts as what it points to; some file systems leave
            // the kind for stat to tell.
            std::error_code ignored;
            // An entry that cannot be examined, or has vanished since readdir, stays in the list
            // as `missing` instead of failing the whole listing.
            kind = file_kind(path, ignored);
        }
        entries.push_back({std::move(path), kind});
    }
}

std::error_code create_folder(const fs::path& path) noexcept {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    // Taken before is_folder, whose stat may change errno.
    const std::error_code error = last_os_error();
    // mkdir also reports EEXIST for a link; one leading to a folder passes, a dangling one stays
    // file_exists.
    if (error != std::errc::file_exists || !is_folder(path)) return error;
    return {};
}

std::error_code remove_empty_folder(const fs::path& path) noexcept {
    if (::rmdir(path.c_str()) == 0 || errno == ENOENT) return {};
    return last_os_error();
}

bool same_entry(const fs::path& a, const fs::path& b, std::error_code& error) noexcept {
    error.clear();
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) {
        if (!means_missing(errno)) error = last_os_error();
        return false;
    }
    // Inode numbers are unique only within one device, so both must match.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace nv::platform

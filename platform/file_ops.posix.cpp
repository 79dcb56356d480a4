// Replacing and removing files on POSIX systems: rename(2) already replaces
// in one step whoever has the old file open, and unlink(2) removes a name
// that is in use, so only a folder that someone still writes into is
// waited for.
#include "platform/file_ops.hpp"

#include "common/deadline.hpp"
#include "platform/descriptor.posix.hpp"
#include "platform/error.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    return remove_tree(path, std::chrono::steady_clock::now() + file_hold_patience);
}

namespace {

// The removal walks the tree through descriptors of the folders it has
// already opened (openat, unlinkat, fdopendir) and never by a path: a
// neighbour who renames a folder of the tree away and puts a link in its
// place between two steps gets the link removed, never followed. It holds
// the descriptor of the folder it started in and of the one it is in, no
// more, so a tree deeper than the descriptor limit goes too: it climbs back
// through "..", which must be the very folder it came down from (device and
// inode), or else through the names from the top again.

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

std::error_code errno_error(int code) { return {code, std::system_category()}; }

bool is_own(const struct stat& info) { return info.st_uid == ::geteuid(); }

// Opens the folder `name` in `parent` without following a link. A folder of
// ours that has lost read, write or search permission for us (a vesk that
// chmod 555s what it made) is given them back first, through the folder's
// own descriptor or, when it cannot be opened at all, by a chmod that
// refuses links; a folder of someone else is never changed.
int open_folder(int parent, const char* name, Identity& identity, std::error_code& error) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name, flags);
    if (fd < 0 && errno == EACCES) {
        struct stat info {};
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) && is_own(info) &&
            ::fchmodat(parent, name, (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
            fd = ::openat(parent, name, flags);
        else
            errno = EACCES;
    }
    if (fd < 0) {
        error = errno_error(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = last_os_error();
        ::close(fd);
        return -1;
    }
    if ((info.st_mode & S_IRWXU) != S_IRWXU && is_own(info)) ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
    identity = identity_of(info);
    return fd;
}

// One folder on the way down: its name in the folder above, who it is, and
// the folders in it still to be emptied (listed once, so a wide folder is
// not listed again for each of them).
struct Level {
    std::string name;
    Identity identity;
    std::vector<std::string> folders;
    std::vector<std::string> failed;  // what stays here: never tried again in this removal
};

class TreeRemoval {
public:
    TreeRemoval(int top_parent, Identity top_parent_identity, Identity top, common::Deadline give_up)
        : root_(top_parent), top_(top), give_up_(give_up) {
        levels_.push_back(Level{{}, top_parent_identity, {}, {}});
    }

    // Empties and removes the folder `name` in the top's parent.
    std::error_code remove_folder(const std::string& name) {
        levels_.front().folders.push_back(name);
        while (!levels_.empty()) step();
        return first_error_;
    }

private:
    int current() const { return current_ >= 0 ? current_ : root_; }

    void note(const std::error_code& error) {
        if (!first_error_) first_error_ = error;
    }

    // Removes the files and links of the current folder and notes its folders.
    void list_current() {
        Level& level = levels_.back();
        level.folders.clear();
        const int copy = ::dup(current());
        if (copy < 0) return note(last_os_error());
        DIR* listing = ::fdopendir(copy);
        if (listing == nullptr) {
            note(last_os_error());
            ::close(copy);
            return;
        }
        ::rewinddir(listing);
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == ".." || std::ranges::find(level.failed, name) != level.failed.end()) continue;
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                folder = ::fstatat(current(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
            }
            if (folder) {
                level.folders.emplace_back(name);
            } else if (::unlinkat(current(), entry->d_name, 0) != 0 && errno != ENOENT) {
                const int code = errno == EISDIR ? 0 : errno;  // made a folder meanwhile: the next listing sees it
                if (code != 0) {
                    note(errno_error(code));
                    level.failed.emplace_back(name);
                }
            }
        }
        ::closedir(listing);
    }

    void enter(int fd, std::string name, Identity identity) {
        if (current_ >= 0) ::close(current_);
        current_ = fd;
        levels_.push_back(Level{std::move(name), identity, {}, {}});
        list_current();
    }

    // Back to the folder above the current one, which must be the one we
    // came down from; true when the current folder is still the last level.
    // false when part of the way back had gone and the levels were cut to
    // what is left.
    bool climb() {
        const Identity above = levels_[levels_.size() - 2].identity;
        if (levels_.size() == 2) {
            ::close(current_);
            current_ = -1;
            return true;
        }
        const int up = ::openat(current_, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        if (up >= 0 && ::fstat(up, &info) == 0 && identity_of(info) == above) {
            ::close(current_);
            current_ = up;
            return true;
        }
        if (up >= 0) ::close(up);
        return walk_down_again();
    }

    // The current folder was moved or removed by someone else: reaches the
    // folder above it from the top through the names, each the same folder
    // it was; where one has gone, that part of the tree is gone.
    bool walk_down_again() {
        ::close(current_);
        current_ = -1;
        const std::size_t target = levels_.size() - 1;  // the level to stand in, counting the top's parent as 0
        std::size_t reached = 0;
        for (std::size_t at = 1; at < target; ++at) {
            Identity identity;
            std::error_code error;
            const int fd = open_folder(current(), levels_[at].name.c_str(), identity, error);
            if (fd < 0 || identity != levels_[at].identity) {
                if (fd >= 0) ::close(fd);
                if (error != std::errc::no_such_file_or_directory) {
                    note(error ? error : errno_error(ESTALE));
                    levels_[at - 1].failed.push_back(levels_[at].name);
                }
                break;
            }
            if (current_ >= 0) ::close(current_);
            current_ = fd;
            reached = at;
        }
        if (reached + 2 == levels_.size()) return true;
        // Stand at `reached`: what lies below it is gone, or is a folder
        // that is not the one we came down (then it stays).
        levels_.resize(reached + 1);
        return false;
    }

    void step() {
        Level& level = levels_.back();
        if (!level.folders.empty()) {
            std::string name = std::move(level.folders.back());
            level.folders.pop_back();
            Identity identity;
            std::error_code error;
            int fd = open_folder(current(), name.c_str(), identity, error);
            if (fd >= 0 && levels_.size() == 1 && identity != top_) {
                // The top was swapped for another folder since it was judged.
                ::close(fd);
                fd = -1;
                error = std::make_error_code(std::errc::permission_denied);
            }
            if (fd >= 0) return enter(fd, std::move(name), identity);
            // Gone already (a second remover), or a folder that turned into
            // a file or link since the listing: the next listing sees which.
            if (error == std::errc::no_such_file_or_directory) return;
            if (error == std::errc::not_a_directory || error == std::errc::too_many_symbolic_link_levels) {
                if (levels_.size() > 1) list_current();
                return;
            }
            note(error);
            level.failed.push_back(std::move(name));
            return;
        }
        if (levels_.size() == 1) {  // the top's parent: nothing more to do
            levels_.clear();
            return;
        }
        // The current folder is empty but for what failed: leave it for the one above.
        if (!climb()) return;
        Level done = std::move(levels_.back());
        levels_.pop_back();
        if (!done.failed.empty()) {
            levels_.back().failed.push_back(std::move(done.name));
            return;
        }
        if (::unlinkat(current(), done.name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return;
        const int code = errno;
        if (code == ENOTDIR) {
            // Someone moved the folder we emptied away and put a link or
            // file under its name: that goes as any other entry here.
            if (levels_.size() > 1) list_current();
            return;
        }
        // Something wrote into it since it was listed (a child still
        // running, a stand-in for an open file on a network file system):
        // list it again, pausing a little more each time, until the deadline.
        if ((code == ENOTEMPTY || code == EEXIST || code == EBUSY) && !give_up_.passed()) {
            if (refills_++ > 0) refill_pace_.pause();
            levels_.back().folders.push_back(std::move(done.name));
            return;
        }
        note(errno_error(code));
        levels_.back().failed.push_back(std::move(done.name));
    }

    int root_;
    Identity top_;      // the folder that was judged to be removed
    int current_ = -1;  // the folder we are in, once below the top's parent
    common::Deadline give_up_;
    std::vector<Level> levels_;
    std::error_code first_error_;
    int refills_ = 0;
    common::Pace refill_pace_{std::chrono::milliseconds(1), std::chrono::milliseconds(25)};

public:
    ~TreeRemoval() {
        if (current_ >= 0) ::close(current_);
    }
    TreeRemoval(const TreeRemoval&) = delete;
    TreeRemoval& operator=(const TreeRemoval&) = delete;
};

// The folder `path` names and its last component, which must be a name
// ("/tmp/x/" is "/tmp" and "x").
bool split_last(const fs::path& path, fs::path& folder, std::string& name) {
    fs::path whole = path;
    if (!whole.has_filename()) whole = whole.parent_path();
    name = whole.filename().native();
    if (name.empty() || name == "." || name == "..") return false;
    folder = whole.has_parent_path() ? whole.parent_path() : fs::path(".");
    return true;
}

bool fits(const struct stat& info, TreeTop top) {
    switch (top) {
    case TreeTop::anything: return true;
    case TreeTop::own_folder: return S_ISDIR(info.st_mode) && is_own(info);
    case TreeTop::own_file: return S_ISREG(info.st_mode) && is_own(info);
    }
    return false;
}

}  // namespace

std::error_code remove_tree(const fs::path& path, std::chrono::steady_clock::time_point give_up, TreeTop top) noexcept {
    try {
        fs::path folder;
        std::string name;
        if (!split_last(path, folder, name)) return std::make_error_code(std::errc::invalid_argument);
        // The folder the tree is in is taken as given (the temporary
        // folder may well be reached through a link); below it, nothing is.
        const Descriptor parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent.get() < 0) return errno == ENOENT ? std::error_code() : last_os_error();
        struct stat parent_info {};
        if (::fstat(parent.get(), &parent_info) != 0) return last_os_error();
        struct stat info {};
        if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::error_code() : last_os_error();
        if (!fits(info, top)) return std::make_error_code(std::errc::permission_denied);
        if (!S_ISDIR(info.st_mode)) {
            if (::unlinkat(parent.get(), name.c_str(), 0) == 0 || errno == ENOENT) return {};
            if (errno != EISDIR) return last_os_error();  // a folder now: removed as one below
        }
        TreeRemoval removal(parent.get(), identity_of(parent_info), identity_of(info), common::Deadline(give_up));
        std::error_code error = removal.remove_folder(name);
        if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return {};
        return error ? error : std::make_error_code(std::errc::directory_not_empty);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

bool file_names_follow_windows_rules() noexcept { return false; }

}  // namespace nv::platform

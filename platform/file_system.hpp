// Looking at the file system: what is at a path, what a folder holds,
// whether two paths name one entry, and making and removing empty folders.
//
// Every look of our vesk and of the suite's own checks goes through these
// calls (reading a file is shared_read.hpp, writing one durable_file.hpp,
// replacing and removing file_ops.hpp, waiting for a change dir_watch.hpp).
// On Windows they all take an absolute path in its "\\?\" form, whatever
// its length: the standard library hands the system the path as it is, and
// a folder past the old limit of 260 characters (248 for creating one) is
// then not found, so that a poll never saw a message that had arrived. With
// the long form the only limit is the system's own: 32,767 UTF-16 units for
// the whole path, 255 for one name. On POSIX they are the plain calls, up to
// PATH_MAX (4096 bytes on Linux) and NAME_MAX (255 bytes) per name.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace nv::platform {

// What a path names, a link followed to what it points to.
enum class FileKind { missing, regular, folder, other };

// The kind of what is at `path`; `missing` also when the path runs through
// something that is not a folder. Any other failure is returned in `error`
// (and the kind is then `missing`).
FileKind file_kind(const std::filesystem::path& path, std::error_code& error) noexcept;

// Whether a folder is at `path`; any failure counts as no.
bool is_folder(const std::filesystem::path& path) noexcept;

// Whether anything is at `path`, a dangling link included; any failure
// counts as no.
bool entry_exists(const std::filesystem::path& path) noexcept;

struct FolderEntry {
    std::filesystem::path path;  // the folder joined with the entry's name
    FileKind kind;               // a link's is what it points to; `missing` for a dangling one
};

// Every entry of `folder` but "." and "..", in no particular order. Throws
// std::filesystem::filesystem_error with the system's reason (comparing
// equal to std::errc::no_such_file_or_directory when the folder is not
// there).
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder);
// The same, the failure returned in `error` (and no entries then).
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder, std::error_code& error);

// Makes the folder `path`, not its parents. A folder already there counts as
// made; anything else there is std::errc::file_exists. Returns the error.
std::error_code create_folder(const std::filesystem::path& path) noexcept;

// Makes the folder `path` and whatever parents it lacks. Throws
// std::filesystem::filesystem_error ("cannot create directory", as the
// standard library words it) naming the folder that could not be made.
void create_folders(const std::filesystem::path& path);

// Removes the folder `path` if it is empty; returns the error otherwise
// (none when it is not there).
std::error_code remove_empty_folder(const std::filesystem::path& path) noexcept;

// Whether `a` and `b` name the same file or folder (the same entry reached
// by two names: a link, or a file system that folds case). False when
// either is not there; any other failure is returned in `error`.
bool same_entry(const std::filesystem::path& a, const std::filesystem::path& b, std::error_code& error) noexcept;

}  // namespace nv::platform

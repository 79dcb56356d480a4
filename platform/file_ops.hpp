// Replacing and removing files the way the operating system lets others go on
// reading them.
//
// On Windows a rename over a file, or a delete, fails for a moment while
// another process has the file open without sharing deletion: an antivirus
// scanner or an indexer looking at a file that was just written, a reader
// in the middle of one read. These calls wait such holds out for a few
// seconds before they believe the answer, and when they give up they report
// the system's own error code, not the generic I/O error the standard
// library folds most of them into. Elsewhere nothing holds files this way,
// and they are plain rename and unlink.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>

namespace nv::platform {

// How long a file held open by someone else is waited for, and a folder
// that someone still writes into, on every system.
inline constexpr std::chrono::milliseconds file_hold_patience{3000};

// Puts the file `from` in the place of `to` in one step, replacing any file
// there: readers see the old file or the new one, never neither. Uses the
// replace-with-POSIX-semantics rename where the system has one (an open
// reader of the old file does not stop it), else the classic
// replace-existing move. Both must be in the same folder tree on one volume.
// Throws std::filesystem::filesystem_error with the system's error code.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives a file or folder a new name that is not taken yet; one attempt, no
// waiting (a folder with an open file inside cannot be renamed on Windows,
// however long one waits for an unknown holder). Returns the error.
std::error_code rename_once(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

// Removes one file (not a folder). A file that is not there counts as
// removed. A read-only file is removed as well. Returns the error, empty on
// success.
std::error_code remove_file(const std::filesystem::path& path) noexcept;

// remove_file without the waiting: one attempt, for a caller that comes
// back later anyway.
std::error_code remove_file_once(const std::filesystem::path& path) noexcept;

// What remove_tree may find at the path it is given. The start-of-run sweep
// takes only what it can tell is ours; anything else there is left as it is,
// at once and without waiting, and the call says permission_denied.
enum class TreeTop {
    anything,    // a folder, a file, or a link or junction (the link itself)
    own_folder,  // a real folder, no link or junction; on POSIX owned by the effective user
    own_file,    // a regular file; on POSIX owned by the effective user
};

// Removes a folder with everything in it, or a single file: the one removal
// of our homes, of the start-of-run sweep and of our vesk. It never leaves
// the tree it was given: it opens each folder without following a link,
// lists it through that handle and removes what is in it relative to it, so
// a link or junction inside (also one swapped in while the removal runs) is
// removed itself, never what it points to. Read-only entries are removed,
// and a folder of ours inside the tree that has lost our permission to list
// or change it is given that back first. Entries held open by someone else
// (see above) are waited for; a folder that someone still writes into is
// listed again; both up to file_hold_patience. Removes what it can even when
// something stays, and returns the first error; a `path` that is not there
// counts as removed. Success means the name is gone, also when a second
// remover works on the same tree at the same time (a test removing its home
// while the clean-up of an interrupted run removes it too). Never throws:
// short of memory it fails with not_enough_memory.
std::error_code remove_tree(const std::filesystem::path& path) noexcept;
// The same, waiting only until `give_up` (a deadline several removals share:
// the clean-up of an interrupted run, the sweep) instead of
// file_hold_patience, and only when `path` is what `top` allows.
std::error_code remove_tree(const std::filesystem::path& path, std::chrono::steady_clock::time_point give_up,
                            TreeTop top = TreeTop::anything) noexcept;

// Whether file and folder names here follow Windows's rules: its reserved
// device names cannot name a file in any folder.
bool file_names_follow_windows_rules() noexcept;

}  // namespace nv::platform

// A uniquely named directory inside the system's temporary directory,
// removed with its contents when the owner lets go of it (errors ignored).
#pragma once

#include "platform/run_cleanup.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace nv::platform {

// How every name a TempDir of ours has in the temporary folder begins: the
// suite's isolated homes, and what our own tests and benches make. The
// start-of-run sweep (remove_stale_temp_dirs) looks at no other name, and
// TempDir::create takes no prefix that does not begin with one of these.
inline constexpr std::array<std::string_view, 2> temp_name_prefixes{"native_vesk-", "nv-"};

class TempDir {
public:
    // Creates the directory (mode 0700 on POSIX). The name holds `prefix`,
    // the process id and its start time (which together name this run for
    // good, see remove_stale_temp_dirs), a per-process counter and a random
    // part, so it stays unique across threads and processes. `prefix` must
    // begin with one of temp_name_prefixes (std::invalid_argument if not).
    // Throws std::filesystem::filesystem_error naming the directory it could
    // not create. The directory is on the clean-up list (run_cleanup.hpp) until
    // it is removed.
    static TempDir create(std::string_view prefix);

    TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)), ticket_(std::move(other.ticket_)) {
        other.path_.clear();
    }
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { remove(); }

    const std::filesystem::path& path() const { return path_; }
    // Removes the directory now; errors are ignored. It stays on the
    // clean-up list, which removes it once more when the run ends (after
    // stopping any child that could still write into it).
    void remove() noexcept;
    // Gives the directory up: it stays where it is, for someone to read, and
    // no later run's remove_stale_temp_dirs takes it: a new, empty file
    // "<name>.kept" beside it says so (it goes once the directory has gone).
    // The mark is made only where nothing has that name yet, not even a link
    // (a neighbour could have planted one: the home's name is public), so it
    // never writes anywhere else; when it cannot be made, `mark_error` says
    // why, and a later run may remove the directory. Returns its path.
    std::filesystem::path keep(std::error_code& mark_error) noexcept;

private:
    explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
    CleanupTicket ticket_;  // on the clean-up list until removed
};

// Removes from `folder` (the system's temporary directory) what runs of ours
// left there when they were ended without their clean-up (kill -9, a
// time-out that ends the process tree, a crash): the TempDirs whose process
// has ended, except those kept (TempDir::keep), and the kept marks whose
// directory and process are gone. Only names of our form that begin with one
// of temp_name_prefixes, only real folders (our marks: regular files), and on
// POSIX only those the effective user owns; anything else is left as it is,
// whatever it is called, and nothing of a process still running. One
// listing of the folder, one look per process named in it, and one deadline
// (file_hold_patience) for all the removals; errors are ignored. Returns
// what it removed.
std::vector<std::filesystem::path> remove_stale_temp_dirs(const std::filesystem::path& folder) noexcept;

// Calls `visit` with each name in a folder, from one listing without looking
// at any entry ("." and ".." left out; UTF-8 on Windows); the name is valid
// during the call only. Nothing when the folder cannot be listed.
void visit_entry_names(const std::filesystem::path& folder, const std::function<void(std::string_view name)>& visit);

// The system's temporary directory (TMPDIR or /tmp; GetTempPathW on Windows).
std::filesystem::path system_temp_directory();

// Creates one directory that only the current user may enter. Returns false
// with `error` set when it cannot (e.g. it exists already).
bool create_private_directory(const std::filesystem::path& path, std::error_code& error);

// Creates a new, empty file that only the current user may read and write,
// only where nothing has that name yet, not even a link (which is never
// followed). Returns false with `error` set when it cannot.
bool create_mark_file(const std::filesystem::path& path, std::error_code& error);

}  // namespace nv::platform

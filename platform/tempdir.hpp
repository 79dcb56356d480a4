// A uniquely named directory inside the system's temporary directory,
// removed with its contents when the owner lets go of it (errors ignored).
#pragma once

#include "platform/run_cleanup.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace nv::platform {

class TempDir {
public:
    // Creates the directory (mode 0700 on POSIX). The name holds `prefix`,
    // the process id and its start time (which together name this run for
    // good, see remove_stale_temp_dirs), a per-process counter and a random
    // part, so it stays unique across threads and processes. Throws
    // std::filesystem::filesystem_error naming the directory it could not
    // create. The directory is on the clean-up list (run_cleanup.hpp) until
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
    // no later run's remove_stale_temp_dirs takes it (a file "<name>.kept"
    // beside it says so; it goes once the directory has gone). Returns its path.
    std::filesystem::path keep() noexcept;

private:
    explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
    CleanupTicket ticket_;  // on the clean-up list until removed
};

// Removes a directory with its contents, trying a few times more where an
// entry is held open for a moment; whatever cannot be removed stays.
void remove_directory_tree(const std::filesystem::path& path) noexcept;
// The same, trying again only until `give_up` (a deadline several removals share).
void remove_directory_tree(const std::filesystem::path& path, std::chrono::steady_clock::time_point give_up) noexcept;

// Removes from `folder` (the system's temporary directory) what runs of ours
// left there when they were ended without their clean-up (kill -9, a
// time-out that ends the process tree, a crash): the TempDirs whose process
// has ended, except those kept (TempDir::keep), and the kept marks whose
// directory and process are gone. Never anything another program made,
// nothing of a process still running. One listing of the folder and one
// look per process named in it; errors are ignored. Returns what it removed.
std::vector<std::filesystem::path> remove_stale_temp_dirs(const std::filesystem::path& folder) noexcept;

// The names in a folder that `wanted` accepts, from one listing without
// looking at any entry ("." and ".." left out; UTF-8 on Windows); empty when
// it cannot be listed.
std::vector<std::string> entry_names(const std::filesystem::path& folder, bool (*wanted)(std::string_view name));

// The system's temporary directory (TMPDIR or /tmp; GetTempPathW on Windows).
std::filesystem::path system_temp_directory();

// Creates one directory that only the current user may enter. Returns false
// with `error` set when it cannot (e.g. it exists already).
bool create_private_directory(const std::filesystem::path& path, std::error_code& error);

}  // namespace nv::platform

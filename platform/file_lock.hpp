// An exclusive lock that cooperating processes take on one lock file to take
// turns at something, such as reading a shared file and then appending to
// it: appending alone is no turn-taking on Windows, where a write "at the
// end" is a move to the end followed by a write, and a second process can
// move there in between and overwrite the first one's bytes. The lock
// belongs to the open file, so two locks in one process exclude each other
// too, and the system lets go of it when its holder ends, however it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace nv::platform {

class FileLock {
public:
    // Opens `path` (creating an empty file when there is none) and locks it,
    // waiting as long as another holder has it. Throws std::system_error.
    static FileLock acquire(const std::filesystem::path& path);
    // The same without waiting: nothing when another holder has the lock.
    static std::optional<FileLock> try_acquire(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            native_ = std::exchange(other.native_, -1);
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

private:
    explicit FileLock(std::intptr_t native) noexcept : native_(native) {}
    static std::optional<FileLock> lock(const std::filesystem::path& path, bool wait);
    void release() noexcept;

    std::intptr_t native_ = -1;  // descriptor or HANDLE
};

inline FileLock FileLock::acquire(const std::filesystem::path& path) { return std::move(*lock(path, true)); }

inline std::optional<FileLock> FileLock::try_acquire(const std::filesystem::path& path) { return lock(path, false); }

}  // namespace nv::platform

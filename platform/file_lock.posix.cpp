// flock: the lock belongs to the open file description, so every open of
// the file, in this process or another, is a separate contender.
#include "platform/file_lock.hpp"

#include "platform/error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nv::platform {

std::optional<FileLock> FileLock::lock(const std::filesystem::path& path, bool wait) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(last_os_error(), "cannot open the lock file " + path.string());
    FileLock opened(fd);
    while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno == EINTR) continue;
        if (!wait && errno == EWOULDBLOCK) return std::nullopt;
        throw std::system_error(last_os_error(), "cannot lock " + path.string());
    }
    return opened;
}

void FileLock::release() noexcept {
    // Closing the only descriptor of the open file lets go of the lock.
    if (native_ >= 0) ::close(static_cast<int>(std::exchange(native_, -1)));
}

}  // namespace nv::platform

// A file descriptor that closes itself: what the POSIX halves of the file
// facilities hold while they work on one file or folder.
#pragma once

#include <cerrno>
#include <unistd.h>

namespace nv::platform {

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    // Closes now and says whether the system took the last of the data.
    bool close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int fd_;
};

}  // namespace nv::platform

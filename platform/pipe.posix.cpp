#include "platform/pipe.hpp"

#include "platform/error.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace nv::platform {

void PipeEnd::close() noexcept {
    if (handle_ != invalid) {
        ::close(static_cast<int>(handle_));
        handle_ = invalid;
    }
}

std::size_t PipeEnd::read(char* buffer, std::size_t size, std::error_code& error) noexcept {
    error.clear();
    for (;;) {
        ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        error = last_os_error();
        return 0;
    }
}

void PipeEnd::widen(std::size_t bytes) noexcept {
    // Refused with EPERM past /proc/sys/fs/pipe-max-size or once the user's
    // pipes hold more than their share: the pipe keeps its size.
    if (bytes <= static_cast<std::size_t>(INT_MAX)) ::fcntl(static_cast<int>(handle_), F_SETPIPE_SZ, static_cast<int>(bytes));
}

namespace {

// Keeps a write to a pipe whose reader has gone from raising SIGPIPE, even
// in a process that has not ignored it (a library user's test program): the
// signal is blocked on this thread for the write, and one it caused is taken
// off the thread's pending set before the old mask comes back.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&sigpipe_);
        sigaddset(&sigpipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
    }
    ~SigpipeBlock() {
        if (raised_) {
            const timespec no_wait{0, 0};
            while (sigtimedwait(&sigpipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    void note_broken_pipe() { raised_ = true; }

private:
    sigset_t sigpipe_;
    sigset_t previous_;
    bool raised_ = false;
};

}  // namespace

void PipeEnd::write_all(const char* data, std::size_t size, std::error_code& error) noexcept {
    error.clear();
    SigpipeBlock block;
    while (size > 0) {
        ssize_t n = ::write(static_cast<int>(handle_), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) block.note_broken_pipe();
            error = last_os_error();
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

PipePair make_pipe() {
    int fds[2];
    // Close-on-exec from birth: no child started by another thread can
    // inherit this pipe between its creation and its hand-over.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_last_os_error("pipe2");
    return PipePair{PipeEnd(fds[0]), PipeEnd(fds[1])};
}

}  // namespace nv::platform

// Stopping the run's children on POSIX: SIGKILL, then reaped.
#include "platform/run_cleanup_native.hpp"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace nv::platform {

namespace native {

void stop_child(std::intptr_t pid) noexcept { ::kill(static_cast<pid_t>(pid), SIGKILL); }

void await_stopped_child(std::intptr_t pid, std::chrono::steady_clock::time_point) noexcept {
    // SIGKILL cannot be caught: the child is gone soon. Reaped here, so that
    // it is gone for everyone once we end too: nobody else can reap it any
    // more, since reaping waits for the clean-up list, which stays locked.
    while (::waitpid(static_cast<pid_t>(pid), nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool child_has_ended(std::intptr_t) noexcept { return false; }  // never handed over on POSIX
void close_child(std::intptr_t) noexcept {}
void stop_all_children() noexcept {}

}  // namespace native

}  // namespace nv::platform

#include "platform/process_info.hpp"

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace nv::platform {

bool process_is_alive(long long pid) noexcept {
    if (pid <= 0 || pid != static_cast<long long>(static_cast<pid_t>(pid))) return false;
    // Signal 0 checks that the process exists without touching it; EPERM
    // means it exists but belongs to someone else.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno == EPERM;
}

long long parent_process_id() noexcept { return static_cast<long long>(::getppid()); }

}  // namespace nv::platform

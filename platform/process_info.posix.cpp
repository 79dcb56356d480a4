#include "platform/process_info.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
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

namespace {

// The first bytes of a small file under /proc, or nothing when it cannot be
// opened (errno tells why).
std::optional<std::string> read_proc_file(const char* path) noexcept {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[1024];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0) return std::nullopt;
    try {
        return std::string(buffer, static_cast<std::size_t>(n));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<unsigned long long> process_start_time(long long pid) noexcept {
    if (pid <= 0 || pid != static_cast<long long>(static_cast<pid_t>(pid))) return std::nullopt;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const auto stat = read_proc_file(path.c_str());
    if (!stat) {
        // No /proc on this system: the id alone is all there is to go by.
        if (!read_proc_file("/proc/self/stat")) {
            return process_is_alive(pid) ? std::optional<unsigned long long>(0) : std::nullopt;
        }
        return std::nullopt;
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses,
    // so the fields are counted from the last ')'. The state is field 3 and
    // the start time, in clock ticks since boot, field 22.
    const auto name_end = stat->rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::size_t at = name_end + 1;
    unsigned long long start = 0;
    for (int field = 3; field <= 22; ++field) {
        while (at < stat->size() && (*stat)[at] == ' ') ++at;
        const std::size_t begin = at;
        while (at < stat->size() && (*stat)[at] != ' ') ++at;
        if (begin == at) return std::nullopt;
        if (field == 3) {
            // A zombie (Z) or a dying process (X, x) runs no more.
            const char state = (*stat)[begin];
            if (state == 'Z' || state == 'X' || state == 'x') return std::nullopt;
        }
        if (field == 22) start = std::strtoull(stat->c_str() + begin, nullptr, 10);
    }
    return start;
}

bool process_still_runs(long long pid, unsigned long long start) noexcept {
    if (const auto now = process_start_time(pid)) return *now == start;
    if (!process_is_alive(pid)) return false;
    // It exists but gave no start: a zombie, whose record says so, or a
    // process /proc does not show us (mounted with hidepid), which runs.
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    return !read_proc_file(path.c_str());
}

}  // namespace nv::platform

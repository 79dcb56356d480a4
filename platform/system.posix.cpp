#include "platform/system.hpp"

#include "platform/error.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace nv::platform {

void init_process() {
    // A reader that goes away (`native_vesk | head -1`) must give us EPIPE
    // to report, not kill us. Children get default dispositions back at their start.
    std::signal(SIGPIPE, SIG_IGN);
    // Started with a standard stream closed, the next file we open would
    // take its number, and our own output (or a child's inherited input)
    // would go to that file or pipe. The null device holds the place.
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int placeholder = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (placeholder >= 0 && placeholder != fd) ::close(placeholder);  // a lower one was free: nothing to hold
    }
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> get_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::error_code write_std(StdStream stream, std::string_view bytes) noexcept {
    int fd = stream == StdStream::out ? STDOUT_FILENO : STDERR_FILENO;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_os_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code write_std_once(StdStream stream, std::string_view bytes) noexcept {
    if (::write(stream == StdStream::out ? STDOUT_FILENO : STDERR_FILENO, bytes.data(), bytes.size()) < 0)
        return last_os_error();
    return {};
}

std::string read_stdin_to_end() {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Non-blocking (a shell or a parent set it on the pipe or
            // terminal we share): nothing yet is not the end.
            pollfd ready{STDIN_FILENO, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
            return bytes;
        }
        if (n <= 0) return bytes;  // the end, or no standard input to read
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool windows_is_emulated() { return false; }

long long current_process_id() { return static_cast<long long>(::getpid()); }

}  // namespace nv::platform

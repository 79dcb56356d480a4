#include "platform/system.hpp"

#include "platform/error.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace nv::platform {

void init_process() {
    // A reader that goes away (`native_vesk | head -1`) must give us EPIPE
    // to report, not kill us. Children get default dispositions back at spawn.
    std::signal(SIGPIPE, SIG_IGN);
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

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

long long current_process_id() { return static_cast<long long>(::getpid()); }

}  // namespace nv::platform

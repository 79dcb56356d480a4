// POSIX never stops a rename or unlink because someone has the file open;
// this is a plain read with precise errors. The open is non-blocking, so a
// FIFO opens at once (and is then refused) instead of waiting for a writer;
// links are followed, since fstat judges what they lead to, and a link to a
// regular file is as good as the file.
#include "platform/shared_read.hpp"

#include "platform/descriptor.posix.hpp"
#include "platform/error.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nv::platform {

namespace {

// Why what the name holds is not read.
const char* refusal(mode_t mode) {
    if (S_ISDIR(mode)) return "cannot read file: it is a folder";
    if (S_ISFIFO(mode)) return "cannot read file: it is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "cannot read file: it is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "cannot read file: it is a device, not a regular file";
    return "cannot read file: it is not a regular file";
}

}  // namespace

std::string read_file_shared(const std::filesystem::path& path, std::size_t size_limit) {
    // O_NOCTTY: a terminal under the name never becomes ours.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) throw std::filesystem::filesystem_error("cannot open file", path, last_os_error());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw std::filesystem::filesystem_error("cannot read file", path, last_os_error());
    if (!S_ISREG(info.st_mode)) {
        const std::errc why = S_ISDIR(info.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument;
        throw std::filesystem::filesystem_error(refusal(info.st_mode), path, std::make_error_code(why));
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        // One byte past the limit tells a file that is too large from one
        // that fills it exactly.
        const std::size_t room = size_limit == no_size_limit ? sizeof buffer
                                                             : std::min(sizeof buffer, size_limit - content.size() + 1);
        const ssize_t n = ::read(file.get(), buffer, room);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
            if (content.size() > size_limit) {
                throw std::filesystem::filesystem_error(
                    "cannot read file: larger than the " + std::to_string(size_limit) + " bytes it may hold", path,
                    std::make_error_code(std::errc::file_too_large));
            }
        } else if (n == 0) {
            return content;
        } else if (errno != EINTR) {
            throw std::filesystem::filesystem_error("cannot read file", path, last_os_error());
        }
    }
}

}  // namespace nv::platform

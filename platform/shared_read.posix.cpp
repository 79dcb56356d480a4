// POSIX never stops a rename or unlink because someone has the file open;
// this is a plain read with precise errors.
#include "platform/shared_read.hpp"

#include "platform/descriptor.posix.hpp"
#include "platform/error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace nv::platform {

std::string read_file_shared(const std::filesystem::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw std::filesystem::filesystem_error("cannot open file", path, last_os_error());
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return content;
        } else if (errno != EINTR) {
            throw std::filesystem::filesystem_error("cannot read file", path, last_os_error());
        }
    }
}

}  // namespace nv::platform

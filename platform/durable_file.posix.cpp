// fsync(2) on the file, and on the folder for its entries: a rename is only
// durable once the folder that holds the new name has been synced.
#include "platform/durable_file.hpp"

#include "platform/descriptor.posix.hpp"
#include "platform/error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace nv::platform {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, last_os_error());
}

bool fsync_retrying(int fd) noexcept {
    for (;;) {
        if (::fsync(fd) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

void write_new_file_durably(const std::filesystem::path& path, std::string_view bytes) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0) fail("cannot create file", path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write file", path);
        }
        written += static_cast<std::size_t>(n);
    }
    if (!fsync_retrying(file.get())) fail("cannot flush file to disk", path);
    if (!file.close()) fail("cannot close file", path);
}

void sync_folder(const std::filesystem::path& folder) {
    Descriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() < 0) fail("cannot open folder", folder);
    // EINVAL: a file system that cannot sync a folder (it has nothing of its
    // own to write for one).
    if (!fsync_retrying(handle.get()) && errno != EINVAL) fail("cannot flush folder to disk", folder);
}

}  // namespace nv::platform

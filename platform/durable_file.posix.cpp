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

// Opens `path` for writing with `flags` besides; an open that fails says
// `open_failure`.
int open_to_write(const std::filesystem::path& path, int flags, const char* open_failure) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0) fail(open_failure, path);
    return fd;
}

void write_all(const Descriptor& file, const std::filesystem::path& path, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write file", path);
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

void write_new_file_durably(const std::filesystem::path& path, std::string_view bytes) {
    Descriptor file(open_to_write(path, O_EXCL, "cannot create file"));
    write_all(file, path, bytes);
    if (!fsync_retrying(file.get())) fail("cannot flush file to disk", path);
    if (!file.close()) fail("cannot close file", path);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    Descriptor file(open_to_write(path, O_TRUNC, "cannot open file for writing"));
    write_all(file, path, bytes);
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

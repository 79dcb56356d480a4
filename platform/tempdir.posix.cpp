#include "platform/tempdir.hpp"

#include "platform/error.hpp"
#include "platform/system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace nv::platform {

std::filesystem::path system_temp_directory() {
    if (auto dir = get_env("TMPDIR"); dir && !dir->empty()) return *dir;
    return "/tmp";
}

void visit_entry_names(const std::filesystem::path& folder, const std::function<void(std::string_view name)>& visit) {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") visit(name);
    }
}

bool create_private_directory(const std::filesystem::path& path, std::error_code& error) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        error.clear();
        return true;
    }
    error = last_os_error();
    return false;
}

bool create_mark_file(const std::filesystem::path& path, std::error_code& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = last_os_error();
        return false;
    }
    ::close(fd);
    error.clear();
    return true;
}

}  // namespace nv::platform

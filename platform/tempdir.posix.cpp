#include "platform/tempdir.hpp"

#include "platform/error.hpp"
#include "platform/system.hpp"

#include <sys/stat.h>

namespace nv::platform {

std::filesystem::path system_temp_directory() {
    if (auto dir = get_env("TMPDIR"); dir && !dir->empty()) return *dir;
    return "/tmp";
}

bool create_private_directory(const std::filesystem::path& path, std::error_code& error) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        error.clear();
        return true;
    }
    error = last_os_error();
    return false;
}

}  // namespace nv::platform

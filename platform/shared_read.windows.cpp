// Opened with every sharing right, FILE_SHARE_DELETE included, so that a
// writer can rename a new version over the file and a reader elsewhere can
// remove it while we read.
#include "platform/shared_read.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

namespace nv::platform {

std::string read_file_shared(const std::filesystem::path& path) {
    win::UniqueHandle file(::CreateFileW(win::file_api_path(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) throw std::filesystem::filesystem_error("cannot open file", path, last_os_error());
    std::string content;
    char buffer[8192];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
            throw std::filesystem::filesystem_error("cannot read file", path, last_os_error());
        }
        if (n == 0) return content;
        content.append(buffer, n);
    }
}

}  // namespace nv::platform

// Opened with every sharing right, FILE_SHARE_DELETE included, so that a
// writer can rename a new version over the file and a reader elsewhere can
// remove it while we read. Backup semantics let a folder open too, to be
// refused as one; what the system does not call a disk file (a pipe or a
// device under the name, through a link) is refused before it is read.
#include "platform/shared_read.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <algorithm>

namespace nv::platform {

std::string read_file_shared(const std::filesystem::path& path, std::size_t size_limit) {
    win::UniqueHandle file(::CreateFileW(win::file_api_path(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) throw std::filesystem::filesystem_error("cannot open file", path, last_os_error());
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw std::filesystem::filesystem_error("cannot read file: it is not a regular file", path,
                                                std::make_error_code(std::errc::invalid_argument));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info))
        throw std::filesystem::filesystem_error("cannot read file", path, last_os_error());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        throw std::filesystem::filesystem_error("cannot read file: it is a folder", path,
                                                std::make_error_code(std::errc::is_a_directory));
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        // One byte past the limit tells a file that is too large from one
        // that fills it exactly.
        const std::size_t room = size_limit == no_size_limit ? sizeof buffer
                                                             : std::min(sizeof buffer, size_limit - content.size() + 1);
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, static_cast<DWORD>(room), &n, nullptr)) {
            throw std::filesystem::filesystem_error("cannot read file", path, last_os_error());
        }
        if (n == 0) return content;
        content.append(buffer, n);
        if (content.size() > size_limit) {
            throw std::filesystem::filesystem_error(
                "cannot read file: larger than the " + std::to_string(size_limit) + " bytes it may hold", path,
                std::make_error_code(std::errc::file_too_large));
        }
    }
}

}  // namespace nv::platform

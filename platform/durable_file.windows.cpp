// FlushFileBuffers on the file, and on the folder for its entries: NTFS
// journals the folder change of a rename, and flushing the folder's handle
// commits that journal entry.
#include "platform/durable_file.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <algorithm>

namespace nv::platform {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, last_os_error());
}

}  // namespace

void write_new_file_durably(const std::filesystem::path& path, std::string_view bytes) {
    // Not inheritable (no security attributes), so no child started
    // meanwhile holds it.
    win::UniqueHandle file(::CreateFileW(win::file_api_path(path).c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail("cannot create file", path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(file.get(), bytes.data() + written, chunk, &n, nullptr)) fail("cannot write file", path);
        written += n;
    }
    if (!::FlushFileBuffers(file.get())) fail("cannot flush file to disk", path);
    if (!::CloseHandle(file.release())) fail("cannot close file", path);
}

void sync_folder(const std::filesystem::path& folder) {
    // A folder handle needs backup semantics, and write access to be
    // flushed.
    win::UniqueHandle handle(::CreateFileW(win::file_api_path(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) {
        // Some file systems and older systems will not open a folder for
        // writing at all; there is then no flush to ask for.
        if (::GetLastError() == ERROR_ACCESS_DENIED) return;
        fail("cannot open folder", folder);
    }
    if (::FlushFileBuffers(handle.get())) return;
    const DWORD error = ::GetLastError();
    // Refused for a folder (FAT, network shares, emulation layers): nothing
    // more can be asked of the system.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_PARAMETER ||
        error == ERROR_NOT_SUPPORTED) {
        return;
    }
    fail("cannot flush folder to disk", folder);
}

}  // namespace nv::platform

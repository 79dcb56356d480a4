// LockFileEx on the first byte of the file (a lock may lie beyond its end).
// The handle is not inheritable, so a child started meanwhile cannot keep
// the lock alive, and it is unlocked explicitly before it is closed: the
// system frees the locks of a closed handle only when it gets round to it.
#include "platform/file_lock.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

namespace nv::platform {

std::optional<FileLock> FileLock::lock(const std::filesystem::path& path, bool wait) {
    const HANDLE file = ::CreateFileW(win::file_api_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::system_error(last_os_error(), "cannot open the lock file " + path.string());
    FileLock opened(reinterpret_cast<std::intptr_t>(file));
    OVERLAPPED first_byte{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!::LockFileEx(file, flags, 0, 1, 0, &first_byte)) {
        const DWORD code = ::GetLastError();
        if (!wait && code == ERROR_LOCK_VIOLATION) return std::nullopt;
        throw std::system_error(win::os_error(code), "cannot lock " + path.string());
    }
    return opened;
}

void FileLock::release() noexcept {
    if (native_ == -1) return;
    const HANDLE file = reinterpret_cast<HANDLE>(std::exchange(native_, -1));
    OVERLAPPED first_byte{};
    ::UnlockFileEx(file, 0, 1, 0, &first_byte);
    ::CloseHandle(file);
}

}  // namespace nv::platform

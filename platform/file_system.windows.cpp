// The wide calls on the "\\?\" form of every path (win::file_api_path):
// GetFileAttributesW, FindFirstFileExW, CreateDirectoryW, RemoveDirectoryW,
// and a handle's file id for telling whether two names are one entry.
#include "platform/file_system.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <string_view>

namespace nv::platform {

namespace fs = std::filesystem;

namespace {

bool means_missing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_DIRECTORY || code == ERROR_BAD_NETPATH;
}

// Opens an entry for looking at it only; a link is followed, a folder opens
// too (backup semantics), and nobody is kept from anything meanwhile.
win::UniqueHandle open_to_look(const std::wstring& path) {
    return win::UniqueHandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

FileKind kind_of_attributes(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::regular;
}

// The kind of an entry whose attributes are known: a link or junction
// counts as what it points to, which only opening it tells.
FileKind kind_following_links(const std::wstring& path, DWORD attributes, std::error_code& error) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return kind_of_attributes(attributes);
    const win::UniqueHandle entry = open_to_look(path);
    if (!entry.valid()) {
        const DWORD code = ::GetLastError();
        if (!means_missing(code)) error = win::os_error(code);
        return FileKind::missing;
    }
    if (::GetFileType(entry.get()) != FILE_TYPE_DISK) return FileKind::other;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(entry.get(), &info)) {
        error = last_os_error();
        return FileKind::missing;
    }
    return kind_of_attributes(info.dwFileAttributes);
}

}  // namespace

FileKind file_kind(const fs::path& path, std::error_code& error) noexcept {
    error.clear();
    try {
        const std::wstring name = win::file_api_path(path);
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD code = ::GetLastError();
            if (!means_missing(code)) error = win::os_error(code);
            return FileKind::missing;
        }
        return kind_following_links(name, attributes, error);
    } catch (const std::bad_alloc&) {
        error = std::make_error_code(std::errc::not_enough_memory);
        return FileKind::missing;
    }
}

bool entry_exists(const fs::path& path) noexcept {
    try {
        return ::GetFileAttributesW(win::file_api_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::vector<FolderEntry> list_folder(const fs::path& folder) {
    const std::wstring name = win::file_api_path(folder);
    const std::wstring pattern = name + (name.ends_with(L'\\') ? L"*" : L"\\*");
    WIN32_FIND_DATAW found;
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // An empty folder still lists "." and ".."; only a root can list
        // nothing at all.
        if (code == ERROR_FILE_NOT_FOUND) return {};
        throw fs::filesystem_error("cannot list folder", folder, win::os_error(code));
    }
    struct SearchCloser {
        HANDLE search;
        ~SearchCloser() { ::FindClose(search); }
    } closer{search};
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view entry_name(found.cFileName);
        if (entry_name == L"." || entry_name == L"..") continue;
        fs::path path = folder / fs::path(std::wstring(entry_name));
        std::error_code ignored;
        const FileKind kind =
            kind_following_links(name + L"\\" + std::wstring(entry_name), found.dwFileAttributes, ignored);
        entries.push_back({std::move(path), kind});
    } while (::FindNextFileW(search, &found));
    const DWORD code = ::GetLastError();
    if (code != ERROR_NO_MORE_FILES) throw fs::filesystem_error("cannot list folder", folder, win::os_error(code));
    return entries;
}

std::error_code create_folder(const fs::path& path) noexcept {
    try {
        // Not inheritable, default security: as std::filesystem makes one.
        if (::CreateDirectoryW(win::file_api_path(path).c_str(), nullptr)) return {};
        const DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS && is_folder(path)) return {};
        return win::os_error(code);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

std::error_code remove_empty_folder(const fs::path& path) noexcept {
    try {
        if (::RemoveDirectoryW(win::file_api_path(path).c_str())) return {};
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
        return win::os_error(code);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

bool same_entry(const fs::path& a, const fs::path& b, std::error_code& error) noexcept {
    error.clear();
    try {
        BY_HANDLE_FILE_INFORMATION first{};
        BY_HANDLE_FILE_INFORMATION second{};
        for (auto [path, info] : {std::pair{&a, &first}, std::pair{&b, &second}}) {
            const win::UniqueHandle entry = open_to_look(win::file_api_path(*path));
            if (!entry.valid() || !::GetFileInformationByHandle(entry.get(), info)) {
                const DWORD code = ::GetLastError();
                if (!means_missing(code)) error = win::os_error(code);
                return false;
            }
        }
        return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
               first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
    } catch (const std::bad_alloc&) {
        error = std::make_error_code(std::errc::not_enough_memory);
        return false;
    }
}

}  // namespace nv::platform

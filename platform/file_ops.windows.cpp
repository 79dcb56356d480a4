// Replacing and removing files on Windows.
//
// The rename goes through SetFileInformationByHandle with the extended
// rename information and the flags "replace if exists" and "POSIX
// semantics" (Windows 10 1607 and later, NTFS): the new file takes the name
// even while a reader has the old one open with delete sharing, and that
// reader goes on reading the old content. Where the system or the volume
// does not know that call, MoveFileExW with MOVEFILE_REPLACE_EXISTING does
// the same minus the POSIX part.
//
// Deleting works the same way: a POSIX-semantics disposition makes the name
// go away at once even while the file is open elsewhere; the classic delete
// only marks the file, and its name (and so its folder) stays until the
// last handle closes, which is why removing a folder retries "not empty" as
// well.
#include "platform/file_ops.hpp"

#include "common/deadline.hpp"
#include "platform/windows.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nv::platform {

namespace fs = std::filesystem;

namespace {

// The documented values; the headers declare them only for targets newer
// than the Windows 10 we build for, and the program must still start on
// the older ones (the calls then fail, and we fall back).
constexpr auto file_disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr auto file_rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD rename_replace_if_exists = 0x1;
constexpr DWORD rename_posix_semantics = 0x2;
constexpr DWORD disposition_delete = 0x1;
constexpr DWORD disposition_posix_semantics = 0x2;
constexpr DWORD disposition_ignore_readonly = 0x10;

struct DispositionInfoEx {
    DWORD flags;
};

// FILE_RENAME_INFO as the extended call reads it: flags in place of the
// old boolean.
struct RenameInfoEx {
    DWORD flags;
    HANDLE root_directory;
    DWORD file_name_length;  // bytes, without the terminator
    WCHAR file_name[1];
};

// Errors that mean "someone else holds this file right now".
bool held_by_someone(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Errors by which a system or a volume says it does not know a request.
bool not_supported(DWORD code) {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION ||
           code == ERROR_CALL_NOT_IMPLEMENTED;
}

using Clock = std::chrono::steady_clock;

// Runs `attempt` (returning a Windows error code, 0 for success) until it
// succeeds, fails for a reason other than a hold (or than one `also` says is
// worth waiting out), or `give_up` has come; pauses grow from 1 to 100 ms.
template <class Attempt, class Also>
DWORD with_patience(Attempt attempt, Also also, Clock::time_point give_up) {
    return common::ask_until(
        attempt, [&](DWORD code) { return code == ERROR_SUCCESS || !(held_by_someone(code) || also(code)); },
        common::Deadline(give_up), common::Pace(std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
}

template <class Attempt>
DWORD with_patience(Attempt attempt) {
    return with_patience(attempt, [](DWORD) { return false; }, Clock::now() + file_hold_patience);
}

DWORD last_error() { return ::GetLastError(); }

// Opens a name itself (a link or junction is not followed) for renaming or
// deleting; every sharing right, so that we stand in nobody's way.
win::UniqueHandle open_for_delete(const std::wstring& path) {
    return win::UniqueHandle(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
}

DWORD replace_once(const std::wstring& from, const std::wstring& to) {
    {
        win::UniqueHandle file = open_for_delete(from);
        if (!file.valid()) return last_error();
        const std::size_t name_bytes = to.size() * sizeof(WCHAR);
        std::vector<unsigned char> storage(sizeof(RenameInfoEx) + name_bytes);
        auto* info = reinterpret_cast<RenameInfoEx*>(storage.data());
        info->flags = rename_replace_if_exists | rename_posix_semantics;
        info->root_directory = nullptr;
        info->file_name_length = static_cast<DWORD>(name_bytes);
        std::memcpy(info->file_name, to.c_str(), name_bytes + sizeof(WCHAR));
        if (::SetFileInformationByHandle(file.get(), file_rename_info_ex, info, static_cast<DWORD>(storage.size())))
            return ERROR_SUCCESS;
        const DWORD code = last_error();
        if (!not_supported(code)) return code;
    }
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? ERROR_SUCCESS : last_error();
}

// Deletes one name: a file, an empty folder, or a link or junction itself.
DWORD delete_once(const std::wstring& path, bool is_folder) {
    {
        win::UniqueHandle entry = open_for_delete(path);
        if (!entry.valid()) return last_error();
        DispositionInfoEx posix{disposition_delete | disposition_posix_semantics | disposition_ignore_readonly};
        if (::SetFileInformationByHandle(entry.get(), file_disposition_info_ex, &posix, sizeof posix))
            return ERROR_SUCCESS;
        const DWORD code = last_error();
        if (!not_supported(code) && code != ERROR_ACCESS_DENIED) return code;
        // The classic delete refuses a read-only entry.
        FILE_BASIC_INFO basic{};
        if (::GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof basic) &&
            (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
            basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
            if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            ::SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof basic);
        }
    }
    const BOOL removed = is_folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    return removed ? ERROR_SUCCESS : last_error();
}

bool gone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Removes `path` and, when it is a real folder (not a link or junction),
// everything in it first. Returns the first error met.
// The patience is shared by the whole tree.
DWORD remove_tree_at(const std::wstring& path, Clock::time_point give_up) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = last_error();
        return gone(code) ? ERROR_SUCCESS : code;
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    DWORD first_error = ERROR_SUCCESS;
    if (folder && !link) {
        WIN32_FIND_DATAW found;
        const std::wstring pattern = path + L"\\*";
        HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
        if (search != INVALID_HANDLE_VALUE) {
            std::vector<std::wstring> names;
            do {
                const std::wstring_view name(found.cFileName);
                if (name != L"." && name != L"..") names.emplace_back(name);
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
            for (const std::wstring& name : names) {
                const DWORD code = remove_tree_at(path + L"\\" + name, give_up);
                if (first_error == ERROR_SUCCESS) first_error = code;
            }
        }
    }
    // A folder whose entries were deleted while someone still had them open
    // stays "not empty" until they close them.
    const DWORD code = with_patience([&] { return delete_once(path, folder); },
                                     [&](DWORD error) { return folder && error == ERROR_DIR_NOT_EMPTY; }, give_up);
    if (first_error == ERROR_SUCCESS && !gone(code)) first_error = code;
    return first_error;
}

// The tree is removed once its name is gone. A folder deleted the classic
// way keeps its name until the last handle on it closes (a second remover
// listing it, a scanner), and a second remover may still be emptying it
// when this one met an error: both settle within the same patience, and at
// least a short while even when the removal itself took all of it.
// On a timeout the removal's own error, if it met one, says most.
DWORD await_gone(const std::wstring& path, DWORD code, Clock::time_point give_up) {
    const auto name_gone = [&]() -> DWORD {
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && gone(last_error())) return ERROR_SUCCESS;
        return ERROR_DELETE_PENDING;
    };
    const auto still_there = [](DWORD error) { return error == ERROR_DELETE_PENDING; };
    const DWORD settled =
        with_patience(name_gone, still_there, std::max(give_up, Clock::now() + std::chrono::milliseconds(500)));
    if (settled == ERROR_SUCCESS) return ERROR_SUCCESS;
    return code != ERROR_SUCCESS ? code : settled;
}

}  // namespace

void replace_file(const fs::path& from, const fs::path& to) {
    const std::wstring source = win::file_api_path(fs::absolute(from));
    const std::wstring target = win::file_api_path(fs::absolute(to));
    const DWORD code = with_patience([&] { return replace_once(source, target); });
    if (code != ERROR_SUCCESS) throw fs::filesystem_error("cannot replace file", from, to, win::os_error(code));
}

std::error_code rename_once(const fs::path& from, const fs::path& to) noexcept {
    try {
        const std::wstring source = win::file_api_path(from);
        const std::wstring target = win::file_api_path(to);
        if (::MoveFileExW(source.c_str(), target.c_str(), 0)) return {};
        return win::os_error(last_error());
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

std::error_code remove_file(const fs::path& path) noexcept {
    try {
        const std::wstring name = win::file_api_path(path);
        const DWORD code = with_patience([&] { return delete_once(name, false); });
        if (code == ERROR_SUCCESS || gone(code)) return {};
        return win::os_error(code);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

std::error_code remove_file_once(const fs::path& path) noexcept {
    try {
        const DWORD code = delete_once(win::file_api_path(path), false);
        if (code == ERROR_SUCCESS || gone(code)) return {};
        return win::os_error(code);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

std::error_code remove_tree(const fs::path& path) noexcept { return remove_tree(path, Clock::now() + file_hold_patience); }

std::error_code remove_tree(const fs::path& path, Clock::time_point give_up) noexcept {
    try {
        std::error_code absolute_error;
        const fs::path full = fs::absolute(path, absolute_error);
        if (absolute_error) return absolute_error;
        // The "\\?\" form for the whole tree: names below the top grow
        // past the old limit even when the top does not.
        const std::wstring name = win::extended_path(full);
        const DWORD code = await_gone(name, remove_tree_at(name, give_up), give_up);
        return code == ERROR_SUCCESS ? std::error_code() : win::os_error(code);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

bool file_names_follow_windows_rules() noexcept { return true; }

}  // namespace nv::platform

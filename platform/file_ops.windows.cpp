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
#include "platform/system.hpp"
#include "platform/windows.hpp"

#include <algorithm>
#include <cstring>
#include <vector>
#include <winternl.h>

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

bool gone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Gone, or going: deleted by someone else who still holds it open.
bool going(DWORD code) { return gone(code) || code == ERROR_DELETE_PENDING; }

// The removal of a tree goes through handles only. Each folder is opened
// once, without following a reparse point (FILE_FLAG_OPEN_REPARSE_POINT, or
// FILE_OPEN_REPARSE_POINT below the top); a handle that turns out to be a
// reparse point (a junction, a symbolic link, whatever its tag) is deleted
// itself and never listed. A folder is listed through its handle, and each
// entry in it is opened relative to that handle (NtCreateFile with the
// folder as RootDirectory), so no name is ever looked up again from the top:
// a neighbour who renames a folder of the tree away and puts a junction in
// its place between two steps gets the junction removed, never followed.
// Every entry is deleted by its own handle. Names below the top never grow
// long, since each open names one entry.

// ntdll's own calls, looked up once at run time: there is no import library
// for them that every toolchain ships.
using NtCreateFileCall = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG,
                                      ULONG, ULONG, ULONG, PVOID, ULONG);
using NtStatusToErrorCall = ULONG(NTAPI*)(LONG);

struct NtCalls {
    NtCreateFileCall create_file = nullptr;
    NtStatusToErrorCall status_to_error = nullptr;
};

template <class Call>
Call ntdll_call(const char* name) {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    FARPROC found = ntdll != nullptr ? ::GetProcAddress(ntdll, name) : nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
}

const NtCalls& nt_calls() {
    static const NtCalls calls{ntdll_call<NtCreateFileCall>("NtCreateFile"),
                               ntdll_call<NtStatusToErrorCall>("RtlNtStatusToDosError")};
    return calls;
}

// The documented values, kept here so that nothing depends on which of them
// a given SDK's winternl.h declares.
constexpr ULONG nt_file_open = 0x1;                // FILE_OPEN
constexpr ULONG nt_synchronous_io = 0x20;          // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG nt_open_for_backup = 0x4000;       // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG nt_open_reparse_point = 0x200000;  // FILE_OPEN_REPARSE_POINT
constexpr ULONG nt_case_insensitive = 0x40;        // OBJ_CASE_INSENSITIVE

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD entry_access(bool folder) {
    return DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | (folder ? FILE_LIST_DIRECTORY : 0);
}

// Opens the entry `name` of the folder `parent` itself, through the
// parent's handle (without one, a full path in the system's own \??\ form
// one). Sets `error` (0 on success; ERROR_DELETE_PENDING for an entry that
// is going already).
win::UniqueHandle open_child(HANDLE parent, std::wstring_view name, bool folder, DWORD& error) {
    const NtCalls& calls = nt_calls();
    if (calls.create_file == nullptr || calls.status_to_error == nullptr) {
        error = ERROR_PROC_NOT_FOUND;
        return {};
    }
    const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    UNICODE_STRING text{bytes, bytes, const_cast<PWSTR>(name.data())};
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = parent;
    attributes.ObjectName = &text;
    attributes.Attributes = nt_case_insensitive;
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const LONG result =
        calls.create_file(&handle, entry_access(folder), &attributes, &status, nullptr, 0, share_all, nt_file_open,
                          nt_open_reparse_point | nt_open_for_backup | nt_synchronous_io, nullptr, 0);
    if (result < 0) {
        // Someone else deleted it and still holds it open; the system says
        // only "access denied" for this one, which would be waited out.
        constexpr auto delete_pending = static_cast<LONG>(0xC0000056);  // STATUS_DELETE_PENDING
        error = result == delete_pending ? ERROR_DELETE_PENDING : calls.status_to_error(result);
        return {};
    }
    error = ERROR_SUCCESS;
    return win::UniqueHandle(handle);
}

// The entry's attributes as its handle tells them; the reparse-point bit is
// what makes it a link, whatever a listing said before.
bool attributes_of(HANDLE entry, DWORD& attributes) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) {
        attributes = tag.FileAttributes;
        return true;
    }
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return false;
    attributes = basic.FileAttributes;
    return true;
}

// The file id (the file's number on its volume) of an open handle; 0 when
// the system gives none.
LONGLONG id_of(HANDLE entry) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(entry, &info)) return 0;
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

bool is_real_folder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Deletes the entry an open handle names: with POSIX semantics where the
// system has them (the name goes at once, even while someone else has the
// file open), else the classic way (the name goes when the last handle
// closes), a read-only entry first made writable. A folder must be empty.
// `posix_known_missing` is set once the volume has said it lacks them, so
// that a whole tree asks only once.
DWORD delete_by_handle(HANDLE entry, DWORD attributes, bool* posix_known_missing = nullptr) {
    if (posix_known_missing == nullptr || !*posix_known_missing) {
        DispositionInfoEx posix{disposition_delete | disposition_posix_semantics | disposition_ignore_readonly};
        if (::SetFileInformationByHandle(entry, file_disposition_info_ex, &posix, sizeof posix)) return ERROR_SUCCESS;
        const DWORD code = last_error();
        if (!not_supported(code) && code != ERROR_ACCESS_DENIED) return code;
        if (posix_known_missing != nullptr && not_supported(code)) *posix_known_missing = true;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO classic{TRUE};
    return ::SetFileInformationByHandle(entry, FileDispositionInfo, &classic, sizeof classic) ? ERROR_SUCCESS
                                                                                              : last_error();
}

// Deletes one name: a file, an empty folder, or a link or junction itself.
DWORD delete_once(const std::wstring& path) {
    win::UniqueHandle entry = open_for_delete(path);
    if (!entry.valid()) return last_error();
    DWORD attributes = 0;
    if (!attributes_of(entry.get(), attributes)) return last_error();
    return delete_by_handle(entry.get(), attributes);
}

// The path of an open handle on its volume, as the system gives it (any
// length); empty when it gives none.
std::wstring path_on_volume(HANDLE entry) {
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    if (!::GetFileInformationByHandleEx(entry, FileNameInfo, buffer.data(), static_cast<DWORD>(buffer.size())))
        return {};
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

class TreeRemoval {
public:
    // Wine opens what a Unix link points to even when asked for the link
    // itself, and shows a link to a file as the file: there only the path
    // of what was opened tells. Windows opens the link itself, so the
    // (costly) question is asked under wine only.
    explicit TreeRemoval(Clock::time_point give_up) : give_up_(give_up), check_paths_(windows_is_emulated()) {}

    // Empties the folder `top` is open on and deletes it.
    DWORD remove_folder(win::UniqueHandle top, DWORD attributes) {
        levels_.push_back(Level{std::move(top), {}, attributes, {}, {}, false, {}});
        list(levels_.back());
        while (!levels_.empty()) step();
        return first_error_;
    }

private:
    struct Folder {
        std::wstring name;
        LONGLONG id;  // the file id the listing gave; 0 where the file system gives none
    };

    // A folder on the way down, open for as long as we are in it; the
    // folders in it still to be emptied (listed once, so a wide folder is
    // not listed again for each of them); what stays in it.
    struct Level {
        win::UniqueHandle handle;
        std::wstring name;
        DWORD attributes;
        std::vector<Folder> folders;
        std::vector<std::wstring> failed;
        bool stale = false;  // something changed since the listing: list again before deleting
        std::wstring path;   // as the system gives it for the handle, once asked (wine only)
    };

    void note(DWORD code) {
        if (first_error_ == ERROR_SUCCESS) first_error_ = code;
    }

    // Whether `entry`, opened as `name` in `level`, is something else than
    // that name: a link the system followed.
    bool followed_a_link(Level& level, HANDLE entry, std::wstring_view name) {
        if (!check_paths_) return false;
        if (level.path.empty()) level.path = path_on_volume(level.handle.get());
        const std::wstring opened = path_on_volume(entry);
        if (level.path.empty() || opened.size() != level.path.size() + 1 + name.size()) return true;
        const auto same = [](std::wstring_view a, std::wstring_view b) {
            return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                          TRUE) == CSTR_EQUAL;
        };
        return !same(std::wstring_view(opened).substr(0, level.path.size()), level.path) ||
               opened[level.path.size()] != L'\\' ||
               !same(std::wstring_view(opened).substr(level.path.size() + 1), name);
    }

    template <class Attempt>
    DWORD patiently(Attempt attempt) {
        return with_patience(
            attempt, [](DWORD) { return false; }, give_up_);
    }

    // Opens and deletes one entry of `level` that the listing showed as no
    // real folder (`attributes`, from the listing). It is opened without
    // following a reparse point, so whatever it is by now only its own name
    // goes. One that has become a real folder since is listed again (under
    // its new identity); a link that the system followed all the same (wine
    // shows a Unix link to a folder as a reparse point in the listing but
    // opens what it points to) is left as it is, never deleted through.
    void remove_entry(Level& level, std::wstring_view name, DWORD attributes) {
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        bool became_folder = false;
        const DWORD code = patiently([&]() -> DWORD {
            DWORD error = ERROR_SUCCESS;
            const win::UniqueHandle entry = open_child(level.handle.get(), name, false, error);
            if (!entry.valid()) return error;
            if (link) {
                DWORD opened = 0;
                if (!attributes_of(entry.get(), opened)) return last_error();
                if ((opened & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return ERROR_CANT_RESOLVE_FILENAME;
            }
            if (followed_a_link(level, entry.get(), name)) return ERROR_CANT_RESOLVE_FILENAME;
            error = delete_by_handle(entry.get(), attributes, &posix_missing_);
            became_folder = error == ERROR_DIR_NOT_EMPTY && !link;
            return became_folder ? ERROR_SUCCESS : error;
        });
        if (became_folder) {
            level.stale = true;
        } else if (code != ERROR_SUCCESS && !going(code)) {
            note(code);
            level.failed.emplace_back(name);
        }
    }

    // Lists `level` through its handle from the start: files and links go
    // at once, real folders are noted for later with the identity the
    // listing gave them.
    void list(Level& level) {
        level.folders.clear();
        level.stale = false;
        buffer_.resize(64 * 1024);
        FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
        std::vector<std::pair<std::wstring, DWORD>> others;
        for (;;) {
            if (!::GetFileInformationByHandleEx(level.handle.get(), request, buffer_.data(),
                                                static_cast<DWORD>(buffer_.size()))) {
                const DWORD code = last_error();
                if (code != ERROR_NO_MORE_FILES) note(code);
                break;
            }
            request = FileIdBothDirectoryInfo;
            for (std::size_t offset = 0;;) {
                const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer_.data() + offset);
                const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
                if (name == L"." || name == L".." || std::ranges::find(level.failed, name) != level.failed.end()) {
                } else if (is_real_folder(entry->FileAttributes)) {
                    level.folders.push_back({std::wstring(name), entry->FileId.QuadPart});
                } else {
                    others.emplace_back(name, entry->FileAttributes);
                }
                if (entry->NextEntryOffset == 0) break;
                offset += entry->NextEntryOffset;
            }
        }
        for (const auto& [name, attributes] : others) remove_entry(level, name, attributes);
    }

    void give_up_on_current() {
        std::wstring name = std::move(levels_.back().name);
        levels_.pop_back();
        if (!levels_.empty()) levels_.back().failed.push_back(std::move(name));
    }

    void step() {
        if (!levels_.back().folders.empty()) {
            Level& level = levels_.back();
            Folder listed = std::move(level.folders.back());
            level.folders.pop_back();
            std::wstring& name = listed.name;
            win::UniqueHandle folder;
            DWORD attributes = 0;
            const DWORD code = patiently([&]() -> DWORD {
                DWORD error = ERROR_SUCCESS;
                folder = open_child(level.handle.get(), name, true, error);
                if (!folder.valid()) return error;
                return attributes_of(folder.get(), attributes) ? ERROR_SUCCESS : last_error();
            });
            if (going(code)) return;
            if (code != ERROR_SUCCESS) {
                note(code);
                level.failed.push_back(std::move(name));
                return;
            }
            if (!is_real_folder(attributes)) {
                // A link or junction took the name since the listing: it
                // goes itself.
                const DWORD removed =
                    patiently([&]() -> DWORD { return delete_by_handle(folder.get(), attributes, &posix_missing_); });
                if (removed != ERROR_SUCCESS && !going(removed)) {
                    note(removed);
                    level.failed.push_back(std::move(name));
                }
                return;
            }
            if ((listed.id != 0 && id_of(folder.get()) != listed.id) || followed_a_link(level, folder.get(), name)) {
                // Not the folder that was listed under this name: a
                // neighbour swapped something in (wine follows a Unix link
                // it opens). The next listing shows what it is; a file
                // system whose listing numbers its files otherwise says so
                // again and again, and then the name stays.
                if (++mismatches_ > 64 || Clock::now() >= give_up_) {
                    note(ERROR_CANT_RESOLVE_FILENAME);
                    level.failed.push_back(std::move(name));
                } else {
                    level.stale = true;
                }
                return;
            }
            levels_.push_back(Level{std::move(folder), std::move(name), attributes, {}, {}, false, {}});
            list(levels_.back());
            return;
        }
        Level& level = levels_.back();
        if (level.stale) return list(level);
        if (!level.failed.empty()) return give_up_on_current();
        const DWORD code = patiently(
            [&]() -> DWORD { return delete_by_handle(level.handle.get(), level.attributes, &posix_missing_); });
        // Something wrote into the folder since it was listed (a child that
        // was let go and still runs), or an entry deleted the classic way
        // keeps its name while someone else holds it: list it again, pausing
        // a little more each time, until the deadline.
        if (code == ERROR_DIR_NOT_EMPTY && Clock::now() < give_up_) {
            if (refills_++ > 0) refill_pace_.pause();
            list(level);
            return;
        }
        if (code != ERROR_SUCCESS && !going(code)) {
            note(code);
            return give_up_on_current();
        }
        levels_.pop_back();  // closing the handle completes a classic delete
    }

    Clock::time_point give_up_;
    std::vector<Level> levels_;
    std::vector<unsigned char> buffer_;
    DWORD first_error_ = ERROR_SUCCESS;
    bool posix_missing_ = false;
    int refills_ = 0;
    int mismatches_ = 0;
    bool check_paths_;
    common::Pace refill_pace_{std::chrono::milliseconds(1), std::chrono::milliseconds(25)};
};

bool fits(DWORD attributes, TreeTop top) {
    switch (top) {
    case TreeTop::anything: return true;
    case TreeTop::own_folder: return is_real_folder(attributes);
    case TreeTop::own_file: return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    }
    return false;
}

// Removes what `path` names: a real folder with everything in it, or the
// file, link or junction itself. Returns the first error met.
DWORD remove_tree_at(const std::wstring& path, Clock::time_point give_up, TreeTop top) {
    // Only a hint for how to open it: what counts is what the handle says.
    const DWORD hint = ::GetFileAttributesW(path.c_str());
    if (hint == INVALID_FILE_ATTRIBUTES && gone(last_error())) return ERROR_SUCCESS;
    bool as_folder = hint != INVALID_FILE_ATTRIBUTES && is_real_folder(hint);
    win::UniqueHandle entry;
    DWORD attributes = 0;
    // NtCreateFile takes the path in the system's own form (\??\ in place of \\?\).
    const std::wstring nt_path = path.starts_with(L"\\\\?\\") ? L"\\??\\" + path.substr(4) : path;
    const auto open = [&] {
        return with_patience(
            [&]() -> DWORD {
                DWORD error = ERROR_SUCCESS;
                entry = open_child(nullptr, nt_path, as_folder, error);
                if (!entry.valid()) return error;
                return attributes_of(entry.get(), attributes) ? ERROR_SUCCESS : last_error();
            },
            [](DWORD) { return false; }, give_up);
    };
    DWORD opened = open();
    if (opened == ERROR_SUCCESS && is_real_folder(attributes) && !as_folder) {
        as_folder = true;  // a folder since the look: it must be opened for listing
        opened = open();
        if (opened == ERROR_SUCCESS && !is_real_folder(attributes)) opened = ERROR_DIR_NOT_EMPTY;
    }
    if (going(opened)) return ERROR_SUCCESS;  // a pending delete: await_gone waits for the name
    if (opened != ERROR_SUCCESS) return opened;
    if (!fits(attributes, top)) return ERROR_ACCESS_DENIED;
    if (is_real_folder(attributes)) return TreeRemoval(give_up).remove_folder(std::move(entry), attributes);
    return with_patience([&] { return delete_by_handle(entry.get(), attributes); }, [](DWORD) { return false; },
                         give_up);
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
        const DWORD code = with_patience([&] { return delete_once(name); });
        if (code == ERROR_SUCCESS || gone(code)) return {};
        return win::os_error(code);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

std::error_code remove_file_once(const fs::path& path) noexcept {
    try {
        const DWORD code = delete_once(win::file_api_path(path));
        if (code == ERROR_SUCCESS || gone(code)) return {};
        return win::os_error(code);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

std::error_code remove_tree(const fs::path& path) noexcept { return remove_tree(path, Clock::now() + file_hold_patience); }

std::error_code remove_tree(const fs::path& path, Clock::time_point give_up, TreeTop top) noexcept {
    try {
        std::error_code absolute_error;
        const fs::path full = fs::absolute(path, absolute_error);
        if (absolute_error) return absolute_error;
        // The "\\?\" form for the top: below it every name is opened
        // relative to its folder, so only the top's length counts.
        const std::wstring name = win::extended_path(full);
        const DWORD removed = remove_tree_at(name, give_up, top);
        if (removed == ERROR_ACCESS_DENIED && top != TreeTop::anything)
            return std::make_error_code(std::errc::permission_denied);
        const DWORD code = await_gone(name, removed, give_up);
        return code == ERROR_SUCCESS ? std::error_code() : win::os_error(code);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

bool file_names_follow_windows_rules() noexcept { return true; }

}  // namespace nv::platform

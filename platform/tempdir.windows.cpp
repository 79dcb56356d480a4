// The temporary directory and private directories on Windows. "Private" is a
// protected access list that lets only the current user in; entries created
// inside inherit it.
#include "platform/tempdir.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <memory>
#include <sddl.h>

namespace nv::platform {

namespace {

// The current user's security identifier in its "S-1-5-..." form.
std::wstring current_user_sid(std::error_code& error) {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
        error = last_os_error();
        return {};
    }
    win::UniqueHandle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size ? size : 1]);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size)) {
        error = last_os_error();
        return {};
    }
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
        error = last_os_error();
        return {};
    }
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

// Frees what ConvertStringSecurityDescriptorToSecurityDescriptorW allocated.
struct LocalFreeDeleter {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W (Windows 11, and Windows 10 since the 2022 updates) gives a
// process running as SYSTEM a folder that only SYSTEM may enter, where
// GetTempPathW gives it the shared Windows\Temp; for everyone else both
// answer the same. Looked up when running, so the program still starts on
// a system without it (and builds with headers that lack it).
GetTempPathFunction temp_path_function() {
    if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        if (FARPROC newer = ::GetProcAddress(kernel, "GetTempPath2W"))
            return reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void (*)()>(newer));
    }
    return &::GetTempPathW;
}

// An environment variable's value of any length; empty when it is not set.
std::wstring environment_value(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

// The lookup GetTempPathW documents (TMP, then TEMP, then USERPROFILE, made
// absolute), for a value the function itself refuses because it is longer
// than MAX_PATH. The rest of our file code takes such paths in their "\\?\"
// form, so a long temporary folder works as well as a short one.
std::filesystem::path long_temp_directory() {
    for (const wchar_t* name : {L"TMP", L"TEMP", L"USERPROFILE"}) {
        const std::wstring value = environment_value(name);
        if (value.empty()) continue;
        std::wstring absolute(value.size() + MAX_PATH, L'\0');
        for (;;) {
            const DWORD length =
                ::GetFullPathNameW(value.c_str(), static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
            if (length == 0) throw_last_os_error("GetFullPathNameW");
            if (length < absolute.size()) {
                absolute.resize(length);
                return std::filesystem::path(absolute);
            }
            absolute.resize(length);
        }
    }
    throw std::system_error(win::os_error(ERROR_FILENAME_EXCED_RANGE), "GetTempPathW");
}

}  // namespace

void visit_entry_names(const std::filesystem::path& folder, const std::function<void(std::string_view name)>& visit) {
    const std::wstring pattern = win::file_api_path(folder / L"*");
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return;
    struct Close {
        HANDLE search;
        ~Close() { ::FindClose(search); }
    } close{search};
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") visit(win::to_utf8(name));
    } while (::FindNextFileW(search, &found));
}

std::filesystem::path system_temp_directory() {
    static const GetTempPathFunction get_temp_path = temp_path_function();
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = get_temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) {
            if (::GetLastError() == ERROR_FILENAME_EXCED_RANGE) return long_temp_directory();
            throw_last_os_error("GetTempPathW");
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(length);
    }
}

bool create_private_directory(const std::filesystem::path& path, std::error_code& error) {
    const std::wstring sid = current_user_sid(error);
    if (sid.empty()) return false;
    // Protected (no inherited entries), full access for this user only, for
    // the folder and everything created in it.
    const std::wstring descriptor_text = L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor_text.c_str(), SDDL_REVISION_1,
                                                                &raw_descriptor, nullptr)) {
        error = last_os_error();
        return false;
    }
    std::unique_ptr<void, LocalFreeDeleter> descriptor(raw_descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    if (!::CreateDirectoryW(win::file_api_path(path).c_str(), &attributes)) {
        error = last_os_error();
        return false;
    }
    error.clear();
    return true;
}

bool create_mark_file(const std::filesystem::path& path, std::error_code& error) {
    // CREATE_NEW fails on any name that is there, a link or junction
    // included; the reparse-point flag keeps a link from being followed in
    // any case. The file inherits the folder's access list.
    win::UniqueHandle file(::CreateFileW(win::file_api_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        error = last_os_error();
        return false;
    }
    error.clear();
    return true;
}

}  // namespace nv::platform

// The system category of the Windows C++ runtime knows Windows error codes:
// it maps codes onto std::errc (ERROR_FILE_NOT_FOUND is
// no_such_file_or_directory, ERROR_NO_DATA and ERROR_BROKEN_PIPE are
// broken_pipe, ...), so describe() can tell the kind. Its messages come from
// the narrow FormatMessage, in the ANSI code page, which is not UTF-8 on
// most systems; we ask for the wide text and convert it.
#include "platform/error.hpp"

#include "platform/windows.hpp"

namespace nv::platform {

std::error_code last_os_error() { return win::os_error(::GetLastError()); }

std::string message_of(const std::error_code& error) {
    if (error.category() != std::system_category()) return error.message();
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text) return error.message();
    std::wstring_view wide(text, length);
    // The system's texts end with a full stop and a line break.
    while (!wide.empty() &&
           (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
        wide.remove_suffix(1);
    std::string utf8 = win::to_utf8(wide);
    ::LocalFree(text);
    return utf8.empty() ? error.message() : utf8;
}

void throw_last_os_error(const char* what) { throw std::system_error(last_os_error(), what); }

}  // namespace nv::platform

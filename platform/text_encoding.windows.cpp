// UTF-8 <-> UTF-16 at the boundary to the system.
#include "platform/windows.hpp"

#include <climits>

namespace nv::platform::win {

std::wstring to_wide(std::string_view utf8, const char* what) {
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX))
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), std::string(what) + " is too long");
    const int in_size = static_cast<int>(utf8.size());
    const int out_size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, nullptr, 0);
    if (out_size <= 0)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                std::string(what) + " is not valid UTF-8");
    std::wstring wide(static_cast<std::size_t>(out_size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, wide.data(), out_size);
    return wide;
}

std::string to_utf8(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    // Longer than INT_MAX UTF-16 units cannot come from the system calls we
    // make (their limits are far below), so the cast is safe.
    const int in_size = static_cast<int>(utf16.size());
    // Without WC_ERR_INVALID_CHARS unpaired surrogates turn into U+FFFD.
    const int out_size = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in_size, nullptr, 0, nullptr, nullptr);
    if (out_size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(out_size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in_size, utf8.data(), out_size, nullptr, nullptr);
    return utf8;
}

std::size_t whole_character_units(std::wstring_view text, std::size_t limit) noexcept {
    if (text.size() <= limit) return text.size();
    const wchar_t last = text[limit - 1];
    const bool high_half = last >= 0xD800 && last <= 0xDBFF;
    return high_half && limit > 1 ? limit - 1 : limit;
}

std::string console_input_to_utf8(std::wstring_view typed) {
    typed = typed.substr(0, typed.find(L'\x1a'));
    std::wstring lines;
    lines.reserve(typed.size());
    for (std::size_t at = 0; at < typed.size(); ++at) {
        if (typed[at] == L'\r' && at + 1 < typed.size() && typed[at + 1] == L'\n') continue;
        lines += typed[at];
    }
    return to_utf8(lines);
}

std::wstring extended_path(const std::filesystem::path& path) {
    std::wstring text = path.native();
    // Already in a long form, or a device's name (\\.\pipe\...), which
    // has no length limit to lift.
    if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\") || !path.is_absolute()) return text;
    text = path.lexically_normal().make_preferred().native();
    while (text.size() > 3 && text.back() == L'\\') text.pop_back();
    if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);  // \\server\share
    return L"\\\\?\\" + text;
}

std::wstring file_api_path(const std::filesystem::path& path) {
    if (path.is_absolute()) return extended_path(path);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path.native() : extended_path(absolute);
}

}  // namespace nv::platform::win

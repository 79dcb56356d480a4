// The one place that includes <windows.h>. The build already defines these
// macros for Windows; the guards keep a translation unit that includes this
// header on its own from pulling in the whole API and the min/max macros.
//
// Below it, the few helpers every *.windows.cpp shares: owning a kernel
// handle, and converting text at the boundary (we keep UTF-8 inside, the
// system speaks UTF-16).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace nv::platform::win {

// Closes a kernel handle when it goes out of scope. Both null and
// INVALID_HANDLE_VALUE count as "no handle", since different calls use
// different ones for failure.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    bool valid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const noexcept { return handle_; }
    HANDLE release() noexcept { return std::exchange(handle_, nullptr); }
    void reset(HANDLE handle = nullptr) noexcept {
        if (valid()) ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// UTF-8 to UTF-16. Invalid UTF-8 is refused with std::system_error
// (invalid argument) naming `what`: text we pass on to the system must mean
// exactly what the caller wrote.
std::wstring to_wide(std::string_view utf8, const char* what);

// UTF-16 to UTF-8. Unpaired surrogates, which the system allows in names and
// values, become U+FFFD.
std::string to_utf8(std::wstring_view utf16);

// How many of the first `limit` UTF-16 units of `text` one write takes so
// that it ends on a whole character: `limit`, or one less where the cut
// would fall between the two halves of a surrogate pair (a console shows
// each half alone as a replacement character).
std::size_t whole_character_units(std::wstring_view text, std::size_t limit) noexcept;

// Text typed at a console (ReadConsoleW) as UTF-8: up to the first Ctrl+Z,
// the console's end of input, with the console's "\r\n" line ends as "\n".
std::string console_input_to_utf8(std::wstring_view typed);

// The command line that gives a child exactly `program` followed by `args`
// as its arguments when it splits the line the usual way (CommandLineToArgvW
// and the C runtime). Throws std::system_error (invalid argument) for text
// that no command line can carry: a NUL anywhere, a double quote in the
// program path, text that is not UTF-8.
std::wstring command_line(std::string_view program, const std::vector<std::string>& args);

// `path` in the form the wide file calls take whatever its length: the
// "\\?\" form of the absolute path (normalized first, since the system no
// longer does that for such a path), which lifts the old length limit even
// where the program's long-path awareness is switched off by policy (the
// default: LongPathsEnabled is off unless set). Given at every length, not
// only past the limit, so that no length changes what a name means (a
// trailing dot or blank, a device name as the last part). A relative path
// is made absolute first; one that cannot be stays as it is.
std::wstring file_api_path(const std::filesystem::path& path);

// The "\\?\" form of an absolute path whatever its length (for walking a
// tree whose names grow long below a short top); other paths as they are.
std::wstring extended_path(const std::filesystem::path& path);

// A Windows error code as an error_code of the system category.
inline std::error_code os_error(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

// Puts a child in the job that kills its processes when we end, however we
// end (run_cleanup.windows.cpp). False when there is no such job or the
// system refuses; the child then still ends through the clean-up list.
bool join_children_job(HANDLE process) noexcept;

}  // namespace nv::platform::win

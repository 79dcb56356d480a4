// Process-wide facts on Windows. Arguments and environment come from the
// wide (UTF-16) system calls and are handed on as UTF-8; text for a console
// goes out through WriteConsoleW, so it shows correctly whatever code page
// the console uses, while pipes and files get our bytes unchanged. Text
// typed at a console comes in through ReadConsoleW for the same reason.
#include "platform/system.hpp"

#include "platform/error.hpp"
#include "platform/windows.hpp"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <shellapi.h>

namespace nv::platform {

namespace {

HANDLE std_handle(StdStream stream) {
    return ::GetStdHandle(stream == StdStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

std::error_code write_console(HANDLE console, std::string_view bytes) noexcept {
    try {
        // Invalid UTF-8 (which the caller may pass through from a child)
        // still shows, as replacement characters, rather than being lost.
        const int wide_size =
            ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(std::max(wide_size, 0)), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), wide_size);
        std::wstring_view rest(wide);
        while (!rest.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(win::whole_character_units(rest, 8192));
            if (!::WriteConsoleW(console, rest.data(), chunk, &written, nullptr)) return last_os_error();
            rest.remove_prefix(written);
        }
        return {};
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

void binary_mode(FILE* stream, DWORD std_handle_id) {
    const HANDLE handle = ::GetStdHandle(std_handle_id);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) == FILE_TYPE_UNKNOWN) return;
    const int descriptor = _fileno(stream);
    // The runtime set its descriptors up from the same standard handles at
    // start; with one there, the descriptor is open.
    if (descriptor < 0) return;
    _setmode(descriptor, _O_BINARY);
}

}  // namespace

void init_process() {
    // A child that crashes must end with its exception code, not wait for
    // someone to close an error dialog. The error mode is inherited, so this
    // holds for the programs we start as well.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // The C runtime opens the standard streams in text mode, which turns
    // "\n" into "\r\n" on the way out and stops reading at a Ctrl-Z byte.
    // Our bytes are data: they pass unchanged, as everywhere else.
    // Without such a stream (no console, a service, started with it
    // closed) the runtime has no descriptor behind it, and handing it one
    // that is not open would end us through the invalid-parameter handler.
    binary_mode(stdin, STD_INPUT_HANDLE);
    binary_mode(stdout, STD_OUTPUT_HANDLE);
    binary_mode(stderr, STD_ERROR_HANDLE);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    // The C runtime's narrow argv is in the ANSI code page and loses every
    // character that page lacks; the wide command line has them all.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(win::to_utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

std::optional<std::string> get_env(std::string_view name) {
    const std::wstring wide_name = win::to_wide(name, "environment variable name");
    std::wstring value(256, L'\0');
    for (;;) {
        // A variable set to the empty string returns 0 without an error.
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length =
            ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // On success the length excludes the terminator; when the buffer
        // is too small it is the size needed including it.
        if (length < value.size()) {
            value.resize(length);
            return win::to_utf8(value);
        }
        value.resize(length);
    }
}

std::error_code write_std(StdStream stream, std::string_view bytes) noexcept {
    const HANDLE handle = std_handle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return win::os_error(ERROR_INVALID_HANDLE);
    if (is_console(handle)) return write_console(handle, bytes);
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return last_os_error();
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code write_std_once(StdStream stream, std::string_view bytes) noexcept {
    DWORD written = 0;
    if (!::WriteFile(std_handle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return last_os_error();
    return {};
}

std::string read_stdin_to_end() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return {};
    if (is_console(input)) {
        // A console hands out its bytes in its code page, which holds few of
        // the characters a user may type; its UTF-16 has them all.
        std::wstring typed;
        wchar_t buffer[4096];
        for (;;) {
            DWORD read = 0;
            // Ctrl+C ends the read with an error and no text: the end too.
            if (!::ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr) || read == 0)
                break;
            typed.append(buffer, read);
            if (std::wstring_view(buffer, read).find(L'\x1a') != std::wstring_view::npos) break;
        }
        return win::console_input_to_utf8(typed);
    }
    // Pipes and files: their bytes as they are, up to the end, a broken
    // pipe or any error.
    std::string bytes;
    char buffer[64 * 1024];
    const bool pipe = ::GetFileType(input) == FILE_TYPE_PIPE;
    for (int empty_reads = 0;;) {
        DWORD read = 0;
        if (!::ReadFile(input, buffer, sizeof buffer, &read, nullptr)) break;
        bytes.append(buffer, read);
        empty_reads = read == 0 ? empty_reads + 1 : 0;
        // A zero-byte read is the end of a file. In a Windows pipe it is
        // only a zero-byte write, whose end comes as a broken pipe; but a
        // pipe that wine makes of a Unix one ends with zero-byte reads, and
        // so may others. A writer has no reason to write nothing many times
        // in a row, so a run of them is the end too: never a spin for ever.
        if (read == 0 && (!pipe || empty_reads >= stdin_empty_reads_at_end)) break;
    }
    return bytes;
}

bool stdout_is_terminal() { return is_console(std_handle(StdStream::out)); }

bool windows_is_emulated() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

long long current_process_id() { return ::GetCurrentProcessId(); }

}  // namespace nv::platform

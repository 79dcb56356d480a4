// Error rendering shared by every platform call.
//
// Platform functions report failures as std::system_error. `describe` gives
// the diagnostic form used inside failure messages: the description, the
// operating-system code and a short kind, e.g.
//   "No such file or directory (os error 2, kind: not found)".
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace nv::platform {

// Diagnostic form of an operating-system error.
std::string describe(const std::error_code& error);

// Diagnostic form of a failed file-system operation: the error's, then what
// was being done and to which path, e.g.
//   "Permission denied (os error 13, kind: permission denied);
//    operation: cannot create temporary directory; path: "/ro/native_vesk-1-0-ab""
// (on one line).
std::string describe(const std::filesystem::filesystem_error& error);

// The error's own text as UTF-8. For a Windows error code that is the
// system's text in the user's language (FormatMessageW), converted from
// UTF-16, so that a non-English Windows gives readable notices and valid
// JSON; the C runtime's message() would give it in the ANSI code page.
std::string message_of(const std::error_code& error);

// The last error of the calling thread (errno, or GetLastError on Windows).
std::error_code last_os_error();

// Throws std::system_error for the last OS error, with `what` as context.
[[noreturn]] void throw_last_os_error(const char* what);

}  // namespace nv::platform

// The system category of the Windows C++ runtime knows Windows error codes:
// its messages come from FormatMessage and it maps codes onto std::errc
// (ERROR_FILE_NOT_FOUND is no_such_file_or_directory, ERROR_NO_DATA and
// ERROR_BROKEN_PIPE are broken_pipe, ...), so describe() works unchanged.
#include "platform/error.hpp"

#include "platform/windows.hpp"

namespace nv::platform {

std::error_code last_os_error() { return win::os_error(::GetLastError()); }

void throw_last_os_error(const char* what) { throw std::system_error(last_os_error(), what); }

}  // namespace nv::platform

#include "platform/process_info.hpp"

#include "platform/windows.hpp"

// After <windows.h>, which it depends on.
#include <tlhelp32.h>

namespace nv::platform {

bool process_is_alive(long long pid) noexcept {
    if (pid <= 0 || pid > static_cast<long long>(MAXDWORD)) return false;
    win::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                      static_cast<DWORD>(pid)));
    // Access denied: the process exists but belongs to someone else.
    if (!process.valid()) return ::GetLastError() == ERROR_ACCESS_DENIED;
    // An ended process whose handle someone still holds can still be
    // opened; only one that has not signalled its end is running.
    return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

long long parent_process_id() noexcept {
    win::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return 0;
    const DWORD own_id = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == own_id) return static_cast<long long>(entry.th32ParentProcessID);
    }
    return 0;
}

std::optional<unsigned long long> process_start_time(long long pid) noexcept {
    if (pid <= 0 || pid > static_cast<long long>(MAXDWORD)) return std::nullopt;
    win::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                            static_cast<DWORD>(pid)));
    if (!process.valid()) return std::nullopt;
    if (::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace nv::platform

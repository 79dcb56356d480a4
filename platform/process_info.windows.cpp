#include "platform/process_info.hpp"

#include "platform/windows.hpp"

// After <windows.h>, which it depends on.
#include <tlhelp32.h>

namespace nv::platform {

namespace {

enum class Lookup { running, ended, refused };

struct LookedUp {
    Lookup state;
    win::UniqueHandle process;  // open while running
};

// One look at the process `pid`, the one source of every answer below, so
// that they never disagree about a process they may not look at.
LookedUp look_up(long long pid) noexcept {
    if (pid <= 0 || pid > static_cast<long long>(MAXDWORD)) return {Lookup::ended, {}};
    win::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                            static_cast<DWORD>(pid)));
    // Access denied: the process exists but belongs to someone else, or is
    // protected.
    if (!process.valid()) return {::GetLastError() == ERROR_ACCESS_DENIED ? Lookup::refused : Lookup::ended, {}};
    // An ended process whose handle someone still holds can still be
    // opened; only one that has not signalled its end is running.
    if (::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return {Lookup::ended, {}};
    return {Lookup::running, std::move(process)};
}

std::optional<unsigned long long> creation_time(HANDLE process) noexcept {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

bool process_is_alive(long long pid) noexcept { return look_up(pid).state != Lookup::ended; }

bool process_still_runs(long long pid, unsigned long long start) noexcept {
    const LookedUp process = look_up(pid);
    if (process.state != Lookup::running) return process.state == Lookup::refused;
    const auto created = creation_time(process.process.get());
    return !created || *created == start;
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
    const LookedUp process = look_up(pid);
    if (process.state != Lookup::running) return std::nullopt;
    return creation_time(process.process.get());
}

}  // namespace nv::platform

// See peak_memory.hpp: on Windows the process's peak working set, the most
// of its memory that was resident at once.
#include "bench/peak_memory.hpp"

#include "platform/windows.hpp"

#include <psapi.h>

namespace nv::bench {

unsigned long long peak_resident_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    // The kernel32 name: no psapi.dll to link, present since Windows 7.
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

}  // namespace nv::bench

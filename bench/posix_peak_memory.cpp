/*
 * Scans the kernel's status text for the high-water mark and scales it to bytes: 123456 kB gives
 * 126418944.
 */
#include "bench/peak_memory.hpp"

#include <fstream>
#include <sstream>
#include <string>

namespace nv::bench {

unsigned long long peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) != 0) continue;
        std::istringstream fields(line.substr(6));
        unsigned long long kibibytes = 0;
        fields >> kibibytes;  // the line reads "VmHWM:   123456 kB"
        return kibibytes * 1024;
    }
    // Also reached when the file did not open, as getline then fails at once.
    return 0;
}

}  // namespace nv::bench

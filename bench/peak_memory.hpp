// The most memory the calling process has held resident so far.
#pragma once

namespace nv::bench {

// Linux: VmHWM in the kernel's per-process status text, /proc/self/status
// (posix_peak_memory.cpp); Windows: the peak working set
// (windows_peak_memory.cpp). 0 when it cannot be read.
unsigned long long peak_resident_bytes();

}  // namespace nv::bench

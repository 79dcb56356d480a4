// The most memory the calling process has held resident so far.
#pragma once

namespace nv::bench {

// Read from the kernel's per-process status text (Linux: VmHWM in
// /proc/self/status); 0 when it cannot be read.
unsigned long long peak_resident_bytes();

}  // namespace nv::bench

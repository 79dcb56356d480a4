// Finding running processes of one executable that were started from one
// test run. Other runs (a suite running in parallel under ctest, a colleague's
// build) may run the same executable at the same moment, so a process counts
// only when its environment carries the marker entry this run gave its
// children, e.g. "TMPDIR=/tmp/nv_leaks-123-0-...".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nv::leaks {

struct RunningProcess {
    long long pid;
    std::string command_line;  // arguments joined by spaces, for messages
};

// Processes whose executable is `executable` (compared after resolving
// links) and whose environment holds `marker_entry` exactly. Processes that
// end while being looked at, and zombies, are not counted. Reads /proc.
std::vector<RunningProcess> running_processes(const std::filesystem::path& executable,
                                              const std::string& marker_entry);

}  // namespace nv::leaks

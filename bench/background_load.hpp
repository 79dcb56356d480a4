// The bench's own CPU load for the rows "under load": nv_cpu_load spinning
// one thread per CPU for as long as this object lives. Stopped (and reaped)
// when it goes, whatever way the row ends.
#pragma once

#include "platform/process.hpp"

#include <string>

namespace nv::bench {

class BackgroundLoad {
public:
    // Starts the load and gives its threads a moment to occupy every CPU.
    // Throws std::system_error when it cannot be started.
    explicit BackgroundLoad(const std::string& cpu_load_program);
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;
    ~BackgroundLoad();

private:
    platform::Process load_;
};

}  // namespace nv::bench

// A best-effort backtrace of the calling thread, one frame per line.
#pragma once

#include <string>

namespace nv::platform {

std::string capture_backtrace();

}  // namespace nv::platform

/*
 * Collects up to 64 return addresses of the calling thread with glibc's backtrace and formats them
 * as numbered lines.
 */
#include "platform/backtrace.hpp"

#include <cstdlib>
#include <execinfo.h>

namespace nv::platform {

std::string capture_backtrace() {
    void* frames[64];
    int count = ::backtrace(frames, 64);
    // Null when memory runs out; each frame then prints as "?".
    char** symbols = ::backtrace_symbols(frames, count);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "  " + std::to_string(i) + ": " + (symbols ? symbols[i] : "?") + "\n";
    }
    // The strings lie in the same block as the array, so one free releases them all.
    std::free(symbols);
    return text;
}

}  // namespace nv::platform

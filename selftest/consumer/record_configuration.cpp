// Linked into the consumer's vesk (their_vesk.cmake): when NV_CONSUMER_RECORD
// names a file, this vesk appends the configuration it was built in to it
// when it starts, one line per start, so that the CI can tell which
// configuration's vesk a suite ran. One short line is one append.
#include <cstdlib>
#include <fstream>

namespace {

[[maybe_unused]] const bool recorded = [] {
    if (const char* file = std::getenv("NV_CONSUMER_RECORD")) {
        std::ofstream(file, std::ios::app) << NV_CONSUMER_CONFIGURATION "\n";
    }
    return true;
}();

}  // namespace

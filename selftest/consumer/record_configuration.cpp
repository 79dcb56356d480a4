// Linked into the consumer's vesk (their_vesk.cmake): when NV_CONSUMER_RECORD
// names a file, this vesk appends the configuration it was built in to it
// when it starts, one line per start, so that the CI can tell which
// configuration's vesk a suite ran. One short line is one append.
//
// Two more switches make it a broken vesk without a rebuild: with
// NV_CONSUMER_FAIL set it prints a stray line and exits 3 (every test
// fails), with NV_CONSUMER_HANG set it never ends (a test runs into its
// CTest time-out).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

[[maybe_unused]] const bool recorded = [] {
    if (const char* file = std::getenv("NV_CONSUMER_RECORD")) {
        std::ofstream(file, std::ios::app) << NV_CONSUMER_CONFIGURATION "\n";
    }
    if (std::getenv("NV_CONSUMER_FAIL")) {
        std::puts("a stray line");
        std::exit(3);
    }
    while (std::getenv("NV_CONSUMER_HANG")) std::this_thread::sleep_for(std::chrono::seconds(1));
    return true;
}();

}  // namespace

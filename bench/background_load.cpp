#include "bench/background_load.hpp"

#include "platform/thread.hpp"

#include <chrono>
#include <thread>

namespace nv::bench {

namespace {

platform::Process start_load(const std::string& program) {
    // One spinning thread per CPU, an hour at most: a bench killed by force
    // leaves no load behind for longer than that (the clean-up list stops it
    // on every other way out).
    platform::StartOptions launch{program, {std::to_string(platform::available_parallelism()), "3600"}, {}};
    launch.stdin_mode = launch.stdout_mode = launch.stderr_mode = platform::Stdio::null;
    return platform::Process::start(launch);
}

}  // namespace

BackgroundLoad::BackgroundLoad(const std::string& cpu_load_program) : load_(start_load(cpu_load_program)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

BackgroundLoad::~BackgroundLoad() {
    load_.kill();
    try {
        load_.wait();
    } catch (...) {
        // Reaped by the clean-up list at the end of the run instead.
    }
}

}  // namespace nv::bench

// Waiting with a deadline for what has no event to wait on: another
// process's files, or a child's end asked without blocking. The answer is
// asked for again after each step until it comes or the limit has passed.
#pragma once

#include <chrono>
#include <thread>

namespace nv::common {

// Asks `done` at once and then after every `step` until it answers true
// (then true) or is still false once `limit` has passed since the call (then
// false). It is always asked at least once.
template <class Done>
bool wait_until(Done&& done, std::chrono::steady_clock::duration limit, std::chrono::steady_clock::duration step) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
    }
}

}  // namespace nv::common

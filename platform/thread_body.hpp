// What a new thread runs, shared by both halves of platform/thread: the
// caller's body, and the flag its Thread reads when joining, set when the
// body ended by an exception.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace nv::platform {

struct ThreadBody {
    std::string name;
    std::function<void()> body;
    std::shared_ptr<std::atomic<bool>> ended_abnormally;

    // An exception must not end the process from a thread's entry point;
    // it is swallowed here and shows as join() returning false.
    void run() noexcept {
        try {
            body();
        } catch (...) {
            ended_abnormally->store(true);
        }
    }
};

}  // namespace nv::platform

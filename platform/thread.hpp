// Named threads with an explicit stack size.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace nv::platform {

class Thread {
public:
    // Starts `body` on a new thread named `name` (the OS may truncate the
    // name it shows; callers keep the full name themselves). Throws
    // std::system_error; a limit on threads shows as
    // std::errc::resource_unavailable_try_again ("would block").
    static Thread start(std::string name, std::size_t stack_size, std::function<void()> body);

    Thread() = default;
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // A thread still joinable at destruction is detached.
    ~Thread();

    bool joinable() const { return native_ != nullptr; }
    // Waits for the thread. Returns false when the body ended abnormally
    // (an exception escaped it); the exception itself is swallowed there.
    bool join();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

// The operating system's numeric id of the calling thread.
unsigned long long current_thread_id();

// How many threads the machine runs in parallel; 1 when unknown.
std::size_t available_parallelism();

}  // namespace nv::platform

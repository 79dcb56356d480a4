// Named threads: the one way the suite, the runner and vesk start a thread
// (our own tests may use std::thread). A Thread left unjoined is detached
// when it goes; a ScopedThread is joined.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace nv::platform {

class Thread {
public:
    // Starts `body` on a new thread named `name` (the OS may truncate the
    // name it shows; callers keep the full name themselves). Throws
    // std::system_error; a limit on threads shows as
    // std::errc::resource_unavailable_try_again ("would block"), a stack of
    // `stack_size` that the system cannot give as std::errc::not_enough_memory.
    // Once the thread runs, starting it asks for nothing more: everything it
    // needs was made before, and its body is the first thing that can fail.
    static Thread start(std::string name, std::size_t stack_size, std::function<void()> body) {
        return start_on_this_platform(std::move(name), stack_size, std::move(body));
    }
    // The same with the system's default stack size.
    static Thread start(std::string name, std::function<void()> body) {
        return start_on_this_platform(std::move(name), std::nullopt, std::move(body));
    }

    // No thread, as a place to move one into. Out of line, as every member
    // that may destroy Native is.
    Thread() noexcept;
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
    // Both forms of start, one per platform (thread.posix.cpp, thread.windows.cpp).
    static Thread start_on_this_platform(std::string name, std::optional<std::size_t> stack_size,
                                         std::function<void()> body);
    std::unique_ptr<Native> native_;
};

// A Thread joined when it goes out of scope, for a body that uses the
// scope's locals; join() earlier to learn how the body ended.
class ScopedThread {
public:
    explicit ScopedThread(Thread thread) : thread_(std::move(thread)) {}
    ScopedThread(const ScopedThread&) = delete;
    ScopedThread& operator=(const ScopedThread&) = delete;
    ~ScopedThread() {
        try {
            thread_.join();
        } catch (const std::system_error&) {
            // Only a thread that was never ours fails to join; nothing to wait for.
        }
    }
    bool join() { return thread_.join(); }

private:
    Thread thread_;
};

// The operating system's numeric id of the calling thread.
unsigned long long current_thread_id();

// How many threads the machine runs in parallel; 1 when unknown.
std::size_t available_parallelism();

}  // namespace nv::platform

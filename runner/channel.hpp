// A many-senders, one-receiver queue with a timed receive: workers hand
// their completed tests to the main thread through it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace nv::runner {

template <class T>
class Channel {
public:
    void send(T value) {
        {
            std::lock_guard guard(lock_);
            queue_.push_back(std::move(value));
        }
        ready_.notify_one();
    }

    T receive() {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [&] { return !queue_.empty(); });
        return pop();
    }

    // Empty when nothing arrived before `deadline`.
    std::optional<T> receive_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock guard(lock_);
        if (!ready_.wait_until(guard, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
        return pop();
    }

private:
    T pop() {
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<T> queue_;
};

}  // namespace nv::runner

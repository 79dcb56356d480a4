// A many-senders, one-receiver queue with a timed receive: workers hand
// their completed tests to the main thread through it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace nv::runner {

template <class T>
class Channel {
public:
    Channel() = default;
    // Room for `room` values, made now: while no more than `room` have been
    // sent since the queue was last empty, send asks for no memory (beyond
    // what moving a T asks for), so a worker that the system refuses memory
    // can still hand in its result.
    explicit Channel(std::size_t room) { queue_.reserve(room); }

    void send(T value) {
        {
            std::lock_guard guard(lock_);
            queue_.push_back(std::move(value));
        }
        ready_.notify_one();
    }

    T receive() {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [&] { return waiting(); });
        return pop();
    }

    // Empty when nothing arrived before `deadline`.
    std::optional<T> receive_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock guard(lock_);
        if (!ready_.wait_until(guard, deadline, [&] { return waiting(); })) return std::nullopt;
        return pop();
    }

private:
    bool waiting() const { return front_ < queue_.size(); }

    // Values are taken from the front by position; once all are taken the
    // queue starts again at the beginning of the room it already has.
    T pop() {
        T value = std::move(queue_[front_++]);
        if (front_ == queue_.size()) {
            queue_.clear();
            front_ = 0;
        }
        return value;
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::vector<T> queue_;
    std::size_t front_ = 0;
};

}  // namespace nv::runner

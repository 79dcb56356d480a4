// What a run must not leave behind.
//
// One process-wide list holds the children the process started and has not
// reaped yet and the temporary directories it has not removed yet. Processes
// and temporary directories put themselves on it for as long as they live
// (a CleanupTicket each). `clean_up_run` stops every child on the list and
// removes every directory on it when the process is about to end, whether it
// ends normally or is interrupted (interrupt.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace nv::platform {

// One entry on the clean-up list; taken off when released or destroyed.
class CleanupTicket {
public:
    CleanupTicket() = default;
    CleanupTicket(CleanupTicket&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    CleanupTicket& operator=(CleanupTicket&& other) noexcept;
    CleanupTicket(const CleanupTicket&) = delete;
    CleanupTicket& operator=(const CleanupTicket&) = delete;
    ~CleanupTicket() { release(); }

    bool registered() const { return id_ != 0; }
    // Takes the entry off the list. `then` runs while no clean-up can be in
    // progress, so nothing that clean-up does can come between (a child's
    // id cannot be reused by the system before its entry is gone).
    void release(const std::function<void()>& then = {}) noexcept;
    // The child stays on the list, and its native handle is closed by the
    // list once the child no longer needs stopping (Windows; on POSIX the
    // reaper keeps the ticket). The ticket is empty afterwards.
    void hand_over_child() noexcept;
    // The directory stays on the list, owned by no one, for the clean-up at
    // the end: a child let go may still write into a directory after its
    // owner removed it. The ticket is empty afterwards.
    void hand_over_directory() noexcept;

private:
    friend CleanupTicket register_child(const std::function<std::intptr_t()>& start);
    friend CleanupTicket register_directory(const std::filesystem::path& path, const std::function<bool()>& create);
    explicit CleanupTicket(std::uint64_t id) : id_(id) {}
    std::uint64_t id_ = 0;
};

// Starts a child with `start`, which returns its pid (POSIX) or process
// handle (Windows, kept open by the caller while the ticket is held) or
// throws, and puts it on the list in the same step, so that no clean-up can
// come in between and miss it.
CleanupTicket register_child(const std::function<std::intptr_t()>& start);

// Creates a directory with `create`, which returns false when it could not,
// and puts it on the list in the same step. An empty ticket when `create`
// returned false.
CleanupTicket register_directory(const std::filesystem::path& path, const std::function<bool()>& create);

// A directory on the list that is still there after the clean-up, and why.
struct LeftBehind {
    std::filesystem::path directory;
    std::error_code error;  // timed_out: the clean-up's deadline came first
};

// Stops every child on the list and removes every directory on it. Only on
// the way out of the process: the list stays locked for good afterwards, so
// a thread that would start a child, create a directory or take one off the
// list waits until the process has ended, and a second call waits likewise.
// Returns the directories it could not remove (as many as memory allows),
// for the caller to name.
std::vector<LeftBehind> clean_up_run() noexcept;

}  // namespace nv::platform

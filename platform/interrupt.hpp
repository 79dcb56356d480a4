// What a run must not leave behind, and ending it when it is interrupted.
//
// One process-wide list holds the children the process started and has not
// reaped yet and the temporary directories it has not removed yet. Processes
// and temporary directories put themselves on it for as long as they live
// (a CleanupTicket each). `clean_up_run` stops every child on the list and
// removes every directory on it when the process is about to end.
//
// Interrupts (SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break and a
// closed console on Windows) are taken on a thread of their own, never
// inside a signal handler: that thread marks the run interrupted, cleans up
// and ends the process the way an interrupted console program ends (the
// signal's default action; STATUS_CONTROL_C_EXIT on Windows). A second
// interrupt while it cleans up lets the clean-up go on for at most
// second_interrupt_patience (tools send two at once; the clean-up takes
// milliseconds), then ends the process at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace nv::platform {

// How long a second interrupt lets the first one's clean-up go on: short
// enough for a person pressing Ctrl+C again, far longer than the clean-up.
inline constexpr std::chrono::milliseconds second_interrupt_patience{1000};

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

// Stops every child on the list and removes every directory on it; errors
// are ignored. Only on the way out of the process: the list stays locked for
// good afterwards, so a thread that would start a child, create a directory
// or take one off the list waits until the process has ended, and a second
// call waits likewise.
void clean_up_run() noexcept;

// Starts taking interrupts on a thread of its own (once per process; later
// calls do nothing). Call it first in main, before any other thread starts:
// on POSIX the signals are blocked in every thread started afterwards.
// Signals that were ignored when the process started stay ignored.
void handle_interrupts();

// Whether an interrupt has arrived. Once it has, the process is ending:
// start no more work and report nothing more.
bool interrupted() noexcept;

// Whether a child's end is the one an interrupt gives a program that does
// not handle it (SIGINT, SIGTERM, SIGHUP; STATUS_CONTROL_C_EXIT on Windows).
bool ended_as_interrupted(const std::optional<int>& code, int signal) noexcept;

// For a thread whose child ended as interrupted (see above): the interrupt
// may have been meant for the whole run (Ctrl+C reaches every process of the
// console or process group, GNU timeout signals our whole group), and the
// interrupt thread may mark the run a moment after the child ended. Waits a
// little for that; once the run is interrupted, waits for its end instead of
// returning. Returns at once for any other end, and in a process that does
// not take interrupts (handle_interrupts).
void settle_interrupted_child(const std::optional<int>& code, int signal);

// For a thread that finds the run interrupted: waits for the interrupt
// thread to end the process.
[[noreturn]] void wait_for_interrupted_end();

}  // namespace nv::platform

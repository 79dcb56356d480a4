// Ending a run when it is interrupted.
//
// Interrupts (SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break and a
// closed console on Windows) are taken on a thread of their own, never
// inside a signal handler: that thread marks the run interrupted, cleans up
// (clean_up_run, run_cleanup.hpp) and ends the process the way an
// interrupted console program ends (the signal's default action;
// STATUS_CONTROL_C_EXIT on Windows). A second interrupt while it cleans up
// lets the clean-up go on for at most second_interrupt_patience (tools send
// two at once; the clean-up takes milliseconds), then ends the process at
// once.
#pragma once

#include <chrono>
#include <optional>

namespace nv::platform {

// How long a second interrupt lets the first one's clean-up go on: short
// enough for a person pressing Ctrl+C again, far longer than the clean-up.
inline constexpr std::chrono::milliseconds second_interrupt_patience{1000};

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

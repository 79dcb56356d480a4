// Child processes: started from a program and an argument list (never through
// a shell), with environment changes on top of the inherited environment and
// each standard stream either piped or inherited.
//
// A Process is move-only and owns its child. Destroying a Process whose child
// has not been waited for lets the child go on by itself; it is still reaped
// in the background so no zombie is left. Every child stays on the clean-up
// list (run_cleanup.hpp) until it has been reaped, so none outlives the run:
// an interrupt or the end of the run stops it.
#pragma once

#include "platform/pipe.hpp"
#include "platform/run_cleanup.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nv::platform {

// One change to the inherited environment: set `name` to `value`, or remove
// it when `value` is empty. Later changes to the same name win.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;
};

// How a child's standard stream is set up: a copy of ours (the null device
// when we have none, so the child never starts on a missing or stale
// handle), a pipe whose other end we get, the null device, or no stream at
// all (for trying out programs that must cope with a missing stream).
enum class Stdio { inherit, piped, null, closed };

struct StartOptions {
    std::string program;              // absolute path, used as given
    std::vector<std::string> args;    // arguments after the program name
    std::vector<EnvChange> env;
    Stdio stdin_mode = Stdio::piped;
    Stdio stdout_mode = Stdio::piped;
    Stdio stderr_mode = Stdio::piped;
    // The child leads a process group of its own, so that `interrupt`
    // reaches it (and what it starts) and nobody else.
    bool own_process_group = false;
    // The caller waits for the child's end on the thread that starts it (as
    // a command run to completion does). That lets POSIX start the child
    // right on this thread, which it would otherwise hand to a long-lived
    // thread: a child there is tied to the thread that started it and dies
    // when that thread ends, so only a thread that outlives its child may
    // start it itself.
    bool waited_for_on_this_thread = false;
};

// How a child ended: with an exit code, or (POSIX) by a signal.
struct ExitStatus {
    std::optional<int> code;
    int signal = 0;

    bool success() const { return code && *code == 0; }
    // The exit code, or -1 when the child ended without one.
    int code_or_minus_one() const { return code ? *code : -1; }
    // Diagnostic form, e.g. "exit status: 1" or "signal: 9 (SIGKILL)".
    std::string describe() const;
};

class Process {
public:
    // Starts the child. Throws std::system_error when it cannot be started
    // (for example the program does not exist).
    static Process start(const StartOptions& launch);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // The parent's ends of the piped streams (empty when inherited or taken).
    PipeEnd& stdin_pipe() { return stdin_; }
    PipeEnd& stdout_pipe() { return stdout_; }
    PipeEnd& stderr_pipe() { return stderr_; }

    long long id() const { return id_; }

    // Waits without limit. Throws std::system_error when waiting fails.
    ExitStatus wait();
    // Asks without waiting; empty while the child runs. Throws on error.
    std::optional<ExitStatus> try_wait();
    // Ends the child by force (exit code 1 where the platform lets us choose
    // one, SIGKILL elsewhere). A child that has already ended counts as
    // stopped; errors are ignored.
    void kill() noexcept;
    // Interrupts the child as Ctrl+C at a terminal would: SIGINT on POSIX;
    // Ctrl+Break on Windows, which reaches only a child started with
    // own_process_group. Throws std::system_error when it cannot be sent.
    void interrupt();

private:
    Process() = default;
    void release_to_reaper() noexcept;
    void reap();  // POSIX: collects the status of a child known to have ended

    long long id_ = -1;                 // pid, or process id on Windows
    std::intptr_t native_ = -1;         // process HANDLE on Windows
    std::optional<ExitStatus> status_;  // set once the child has been reaped
    PipeEnd stdin_, stdout_, stderr_;
    CleanupTicket ticket_;  // on the clean-up list until reaped
};

}  // namespace nv::platform

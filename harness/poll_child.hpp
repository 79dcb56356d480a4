// Background `poll` children: started with standard output and standard error
// on pipes and standard input inherited, and a reader thread that copies the
// child's standard output line by line into a lock-guarded text.
#pragma once

#include "harness/checks.hpp"
#include "harness/command.hpp"
#include "harness/home_path.hpp"
#include "harness/trace.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace nv::harness {

// Starts `program args...` with HOME, USERPROFILE and PLIM_HOME pointed at
// `home` (the values vesk_cmd sets) and does not wait. Throws std::system_error.
platform::Process start_poll_child(const std::string& program, const HomePath& home, std::vector<std::string> args);

// A poll child of a test: the child of start_poll_child, with its trace.
// Its start, its end as the test sees it (waited for, found ended, stopped
// by force) and a child the test lets go without seeing its end each show
// in the command trace. Move-only, like the Process it owns.
class PollChild {
public:
    // Throws std::system_error, as start_poll_child; for a test, `launch`.
    static PollChild start_or_throw(const std::string& program, const HomePath& home, std::vector<std::string> args);
    // The same start as a must-succeed step (checks.hpp) whose context is
    // `start_message`. (Named as the suite calls it; every other start of a
    // child, here and in platform/, is a `start`.)
    static PollChild launch(const std::string& program, const HomePath& home, std::vector<std::string> args,
                            std::string_view start_message,
                            const std::source_location& location = std::source_location::current());

    PollChild(PollChild&&) noexcept = default;
    PollChild& operator=(PollChild&&) = delete;
    // let_go(): a child not yet seen to end goes on by itself.
    ~PollChild();

    platform::PipeEnd& stdout_pipe() { return process_.stdout_pipe(); }
    platform::PipeEnd& stderr_pipe() { return process_.stderr_pipe(); }

    // As Process: wait without limit, ask without waiting, end by force.
    platform::ExitStatus wait();
    std::optional<platform::ExitStatus> try_wait();
    void kill() noexcept;

    // Reads both streams to their ends and waits (wait_with_output); the
    // second form is a must-succeed step whose context is `wait_message`.
    Outcome wait_with_output();
    Outcome wait_with_output(std::string_view wait_message,
                             const std::source_location& location = std::source_location::current());

    // Asks (try_wait) right away and then after every `interval` while less
    // than `window` has passed since the call; once the window is over no
    // further question is asked. The status as soon as an answer finds the
    // child ended; empty when the window closes first. Throws
    // std::system_error as try_wait.
    std::optional<platform::ExitStatus> wait_within(std::chrono::steady_clock::duration window,
                                                    std::chrono::steady_clock::duration interval);

    // Ends the child by force (kill), then waits for it; errors are ignored.
    void stop() noexcept;

    // Gives the child up without waiting for it: its pipes are closed and a
    // child still running goes on by itself (Process). Nothing more may be
    // asked of it afterwards.
    void let_go() noexcept;

private:
    PollChild(platform::Process process, CommandTrace trace)
        : process_(std::move(process)), trace_(std::move(trace)) {}
    platform::Process process_;
    CommandTrace trace_;
};

Outcome wait_with_output(PollChild& child);

// Text shared by a reader thread (appends) and a test (snapshots). The lock
// is held only to append one line or to copy the whole text.
class SharedText {
public:
    void append_line(std::string_view line);
    std::string snapshot() const;

private:
    mutable std::mutex lock_;
    std::string text_;
};

// Reads a pipe one line at a time: the line feed and one carriage return
// before it are removed, and the line plus "\n" is appended to the shared
// text. Stops at end of stream, at the first read error or at the first line
// that is not valid UTF-8 (nothing of it or after it is kept). Never told to
// stop: a reader that is not joined is left to end with its stream.
class LineReader {
public:
    static LineReader start(platform::PipeEnd stream, std::shared_ptr<SharedText> into);

    LineReader(LineReader&&) noexcept = default;
    LineReader& operator=(LineReader&&) = delete;
    ~LineReader();
    void join();

private:
    explicit LineReader(platform::Thread thread) : thread_(std::move(thread)) {}
    platform::Thread thread_;
};

}  // namespace nv::harness

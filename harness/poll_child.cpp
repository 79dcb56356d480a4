/*
 * Starts poll children, follows each to its end and copies output as it arrives. start_poll_child
 * gives a bare process; a PollChild pairs the process with a CommandTrace, and its waits tell the
 * trace of the end or the system error before the caller learns of it. Separately, a LineReader's
 * thread takes over a pipe, cuts what it reads into lines and appends them to a SharedText, whose
 * lock lets a test take snapshots meanwhile.
 */
#include "harness/poll_child.hpp"

#include "harness/command.hpp"

#include "common/deadline.hpp"
#include "common/utf8.hpp"
#include "platform/interrupt.hpp"

namespace nv::harness {

namespace {

// The home's variables as a command run to completion gets them
// (Command::point_at_home), so that both kinds of child agree.
platform::StartOptions poll_launch(const std::string& program, const HomePath& home, std::vector<std::string> args) {
    // This Command is never run; it only collects the variables, which then move into the launch
    // options.
    Command pointed(program);
    pointed.point_at_home(home.native());
    platform::StartOptions launch{program, std::move(args), std::move(pointed.env)};
    launch.stdin_mode = platform::Stdio::inherit;
    return launch;
}

}  // namespace

platform::Process start_poll_child(const std::string& program, const HomePath& home, std::vector<std::string> args) {
    return platform::Process::start(poll_launch(program, home, std::move(args)));
}

PollChild PollChild::start_or_throw(const std::string& program, const HomePath& home, std::vector<std::string> args) {
    const platform::StartOptions launch = poll_launch(program, home, std::move(args));
    // Made before the start, so that a child that cannot be started still shows in the trace.
    CommandTrace trace(launch, std::nullopt, CommandTrace::Placement::background);
    platform::Process process = start_traced(launch, trace);
    return PollChild(std::move(process), std::move(trace));
}

PollChild PollChild::launch(const std::string& program, const HomePath& home, std::vector<std::string> args,
                            std::string_view start_message, const std::source_location& location) {
    // The step moves args away, so it can run only once with its arguments.
    return must(start_message, [&] { return start_or_throw(program, home, std::move(args)); }, location);
}

PollChild::~PollChild() { let_go(); }

void PollChild::let_go() noexcept {
    trace_.let_go();
    // The local takes the process over and is destroyed at the closing brace, so the child is
    // released here and not only when the PollChild goes.
    platform::Process released = std::move(process_);
}

platform::ExitStatus PollChild::wait() {
    const platform::ExitStatus status = wait_traced(process_, trace_);
    trace_.ended(status);
    return status;
}

std::optional<platform::ExitStatus> PollChild::try_wait() {
    try {
        auto status = exit_if_ended(process_);
        if (status) trace_.ended(*status);
        return status;
    } catch (const std::system_error& error) {
        trace_.could_not_wait(error.code());
        throw;
    }
}

// Does not wait: the exit status is still to be collected by a wait, as stop does.
void PollChild::kill() noexcept {
    trace_.stopped();
    process_.kill();
}

Outcome PollChild::wait_with_output() {
    try {
        // The qualifier is needed: inside the class the plain name finds only the member
        // functions.
        Outcome collected = harness::wait_with_output(process_);
        trace_.ended(collected.status, collected.stdout_bytes, collected.stderr_bytes);
        return collected;
    } catch (const std::system_error& error) {
        trace_.could_not_wait(error.code());
        throw;
    }
}

Outcome PollChild::wait_with_output(std::string_view wait_message, const std::source_location& location) {
    return must(wait_message, [&] { return wait_with_output(); }, location);
}

std::optional<platform::ExitStatus> PollChild::wait_within(std::chrono::steady_clock::duration window,
                                                           std::chrono::steady_clock::duration interval) {
    return common::look_until([&] { return try_wait(); }, common::Deadline::in(window), common::Pace(interval));
}

void PollChild::stop() noexcept {
    kill();
    // wait can throw, and an exception leaving a noexcept function would end the whole program.
    try {
        wait();
    } catch (...) {
    }
}

Outcome wait_with_output(PollChild& child) { return child.wait_with_output(); }

void SharedText::append_line(std::string_view line) {
    // One lock covers both appends, so a snapshot never shows a line without its line feed.
    std::lock_guard guard(lock_);
    text_.append(line);
    text_.push_back('\n');
}

std::string SharedText::snapshot() const {
    std::lock_guard guard(lock_);
    return text_;
}

namespace {

// Hands one complete line (without its line feed) to the shared text;
// false when the capture has to end here.
bool deliver_line(std::string_view line, SharedText& into) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The check sees a whole line, so a character split between two reads is complete by now.
    if (!common::is_valid_utf8(line)) return false;
    into.append_line(line);
    return true;
}

void read_lines(platform::PipeEnd stream, std::shared_ptr<SharedText> into) {
    std::string pending;
    char buffer[8192];
    for (;;) {
        std::error_code error;
        std::size_t n = stream.read(buffer, sizeof buffer, error);
        // Unlike the end of the stream, an error drops the unfinished line in pending.
        if (error) return;
        if (n == 0) break;
        pending.append(buffer, n);
        std::size_t start = 0;
        // With "ab\ncd" pending, "ab" is delivered, start becomes 3, and the erase below leaves
        // "cd" for the next read to complete.
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (!deliver_line(std::string_view(pending).substr(start, end - start), *into)) return;
        }
        pending.erase(0, start);
    }
    // A last line without a line feed still counts.
    if (!pending.empty()) deliver_line(pending, *into);
}

}  // namespace

LineReader LineReader::start(platform::PipeEnd stream, std::shared_ptr<SharedText> into) {
    // std::function needs a copyable body, and a pipe end is move-only.
    auto shared_stream = std::make_shared<platform::PipeEnd>(std::move(stream));
    // The thread's body shares ownership of the pipe and the text, so both outlive the LineReader
    // if it goes first.
    return LineReader(platform::Thread::start(
        "nv-line-reader", [shared_stream, lines = std::move(into)] { read_lines(std::move(*shared_stream), lines); }));
}

// An unjoined reader is left to end with its stream (platform::Thread detaches it).
LineReader::~LineReader() = default;

// Blocks until the reading stops by itself; after that a snapshot holds everything this reader
// will ever add.
void LineReader::join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace nv::harness

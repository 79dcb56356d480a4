#include "harness/command.hpp"

#include "common/utf8.hpp"
#include "harness/trace.hpp"
#include "platform/interrupt.hpp"

#include <exception>
#include <functional>
#include <optional>

namespace nv::harness {

std::string Outcome::stdout_text() const { return common::utf8_lossy(stdout_bytes); }
std::string Outcome::stderr_text() const { return common::utf8_lossy(stderr_bytes); }

namespace {

// How run_to_completion starts its helpers outside our own tests.
platform::Thread start_helper_thread(std::function<void()> body) {
    return platform::Thread::start("nv-command-io", std::move(body));
}

// A helper whose body uses run_to_completion's locals: joined before they go.
using HelperThread = platform::ScopedThread;

// Drains a pipe to its end. A read error yields no bytes for the stream.
void drain(platform::PipeEnd& pipe, platform::ByteBuffer& into) {
    std::error_code error;
    pipe.read_to_end(into, error);
    if (error) into.clear();
    pipe.close();
}

// The child's standard streams while it runs: two readers drain standard
// output and standard error into the outcome, and a writer feeds the stdin
// text when there is one. Whatever has not been joined is joined when the
// helpers go out of scope (HelperThread).
class StreamHelpers {
public:
    // Starts the helpers. When one cannot start, the ones that did end only
    // when the child ends, so the child must not wait for us: its input ends
    // here (nobody writes it now), and an output nobody reads is closed so
    // that writing it fails instead of blocking. Only then are the started
    // readers joined, and what the start threw goes on.
    StreamHelpers(platform::Process& child, const Command& command, Outcome& outcome,
                  const detail::StartHelper& start_helper)
        : child_(child) {
        try {
            stdout_reader_.emplace(start_helper([&] { drain(child.stdout_pipe(), outcome.stdout_bytes); }));
            stderr_reader_.emplace(start_helper([&] { drain(child.stderr_pipe(), outcome.stderr_bytes); }));
            if (command.stdin_text) {
                writer_.emplace(start_helper([&child, &text = *command.stdin_text] {
                    std::error_code ignored;  // e.g. the child exited without reading
                    child.stdin_pipe().write_all(text.data(), text.size(), ignored);
                    child.stdin_pipe().close();
                }));
            }
        } catch (...) {
            child.stdin_pipe().close();
            if (!stdout_reader_) child.stdout_pipe().close();
            if (!stderr_reader_) child.stderr_pipe().close();
            stdout_reader_.reset();
            stderr_reader_.reset();
            throw;
        }
    }
    StreamHelpers(const StreamHelpers&) = delete;
    StreamHelpers& operator=(const StreamHelpers&) = delete;

    // Waits until the stdin text is written, then closes the child's input:
    // without stdin text the child reads end of file from here on. Whether
    // the writer ended normally.
    bool finish_input() {
        const bool ok = !writer_ || writer_->join();
        child_.stdin_pipe().close();
        return ok;
    }

    // Waits until both outputs are drained: whether both readers ended normally.
    bool finish_output() {
        const bool stdout_ok = stdout_reader_->join();
        const bool stderr_ok = stderr_reader_->join();
        return stdout_ok && stderr_ok;
    }

private:
    platform::Process& child_;
    std::optional<HelperThread> stdout_reader_;
    std::optional<HelperThread> stderr_reader_;
    std::optional<HelperThread> writer_;
};

}  // namespace

platform::ExitStatus wait_for_exit(platform::Process& child) {
    const platform::ExitStatus status = child.wait();
    platform::settle_interrupted_child(status.code, status.signal);
    return status;
}

std::optional<platform::ExitStatus> exit_if_ended(platform::Process& child) {
    const std::optional<platform::ExitStatus> status = child.try_wait();
    if (status) platform::settle_interrupted_child(status->code, status->signal);
    return status;
}

platform::Process start_traced(const platform::StartOptions& launch, CommandTrace& trace) {
    try {
        return platform::Process::start(launch);
    } catch (const std::system_error& error) {
        trace.could_not_start(launch.program, error.code());
        throw;
    }
}

platform::ExitStatus wait_traced(platform::Process& child, CommandTrace& trace) {
    try {
        return wait_for_exit(child);
    } catch (const std::system_error& error) {
        trace.could_not_wait(error.code());
        throw;
    }
}

namespace detail {

Outcome run_to_completion(const Command& command, const StartHelper& start_helper) {
    platform::StartOptions launch{command.program, command.args, command.env};
    // This thread waits for the child below. On a way out that does not (a
    // helper that cannot start, a wait that fails) the child is let go, and
    // that it may then die with this thread loses nothing: nobody is left
    // to read what it writes.
    launch.waited_for_on_this_thread = true;
    std::optional<std::size_t> stdin_size;
    if (command.stdin_text) stdin_size = command.stdin_text->size();
    CommandTrace trace(launch, stdin_size, CommandTrace::Placement::foreground);
    platform::Process child = start_traced(launch, trace);

    Outcome outcome;
    bool helpers_ok = true;
    {
        StreamHelpers helpers(child, command, outcome, start_helper);
        helpers_ok = helpers.finish_input();
        outcome.status = wait_traced(child, trace);
        helpers_ok = helpers.finish_output() && helpers_ok;
        trace.ended(outcome.status, outcome.stdout_bytes, outcome.stderr_bytes);
    }
    if (!helpers_ok) throw ThreadEndedAbnormally("a reader or writer thread of the command ended abnormally");
    return outcome;
}

}  // namespace detail

Outcome run_to_completion(const Command& command) { return detail::run_to_completion(command, start_helper_thread); }

Outcome wait_with_output(platform::Process& child) {
    Outcome collected;
    bool helpers_ok = true;
    {
        HelperThread stderr_reader(start_helper_thread([&] { drain(child.stderr_pipe(), collected.stderr_bytes); }));
        drain(child.stdout_pipe(), collected.stdout_bytes);
        collected.status = wait_for_exit(child);
        helpers_ok = stderr_reader.join();
    }
    if (!helpers_ok) throw ThreadEndedAbnormally("the standard error reader of the child ended abnormally");
    return collected;
}

}  // namespace nv::harness

#include "harness/command.hpp"

#include "common/utf8.hpp"
#include "harness/trace.hpp"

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

namespace detail {

Outcome run_to_completion(const Command& command, const StartHelper& start_helper) {
    platform::LaunchOptions launch{command.program, command.args, command.env};
    std::optional<std::size_t> stdin_size;
    if (command.stdin_text) stdin_size = command.stdin_text->size();
    CommandTrace trace(launch, stdin_size, CommandTrace::Placement::foreground);
    platform::Process child = [&] {
        try {
            return platform::Process::spawn(launch);
        } catch (const std::system_error& error) {
            trace.could_not_start(launch.program, error.code());
            throw;
        }
    }();

    Outcome outcome;
    bool helpers_ok = true;
    {
        std::optional<HelperThread> stdout_reader;
        std::optional<HelperThread> stderr_reader;
        std::optional<HelperThread> writer;
        try {
            stdout_reader.emplace(start_helper([&] { drain(child.stdout_pipe(), outcome.stdout_bytes); }));
            stderr_reader.emplace(start_helper([&] { drain(child.stderr_pipe(), outcome.stderr_bytes); }));
            if (command.stdin_text) {
                writer.emplace(start_helper([&] {
                    std::error_code ignored;  // e.g. the child exited without reading
                    child.stdin_pipe().write_all(command.stdin_text->data(), command.stdin_text->size(), ignored);
                    child.stdin_pipe().close();
                }));
            }
        } catch (...) {
            // A helper could not start. The ones that did end only when the
            // child ends, so the child must not wait for us: its input ends
            // here (nobody writes it now), and an output nobody reads is
            // closed so that writing it fails instead of blocking. Only then
            // are the started readers joined.
            child.stdin_pipe().close();
            if (!stdout_reader) child.stdout_pipe().close();
            if (!stderr_reader) child.stderr_pipe().close();
            stdout_reader.reset();
            stderr_reader.reset();
            throw;
        }
        if (writer) helpers_ok = writer->join() && helpers_ok;
        // Without stdin text the child reads end of file from here on.
        child.stdin_pipe().close();

        try {
            outcome.status = wait_for_exit(child);
        } catch (const std::system_error& error) {
            trace.could_not_wait(error.code());
            throw;
        }
        helpers_ok = stdout_reader->join() && helpers_ok;
        helpers_ok = stderr_reader->join() && helpers_ok;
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

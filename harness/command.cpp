#include "harness/command.hpp"

#include "harness/trace.hpp"
#include "harness/utf8.hpp"

#include <exception>
#include <thread>

namespace nv::harness {

std::string Outcome::stdout_text() const { return utf8_lossy(stdout_bytes); }
std::string Outcome::stderr_text() const { return utf8_lossy(stderr_bytes); }
std::string CollectedOutput::stdout_text() const { return utf8_lossy(stdout_bytes); }

namespace {

// A thread whose body's exception is kept for the joiner instead of ending
// the process.
class HelperThread {
public:
    template <class Body>
    explicit HelperThread(Body body)
        : thread_([this, body = std::move(body)]() mutable {
              try {
                  body();
              } catch (...) {
                  error_ = std::current_exception();
              }
          }) {}
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    ~HelperThread() {
        if (thread_.joinable()) thread_.join();
    }
    // Joins; false when the body ended abnormally.
    bool join() {
        thread_.join();
        return !error_;
    }

private:
    std::exception_ptr error_;
    std::thread thread_;
};

// Drains a pipe to its end. A read error yields no bytes for the stream.
void drain(platform::PipeEnd& pipe, platform::ByteBuffer& into) {
    std::error_code error;
    pipe.read_to_end(into, error);
    if (error) into.clear();
    pipe.close();
}

}  // namespace

Outcome run_to_completion(const Command& command) {
    platform::LaunchOptions launch{command.program, command.args, command.env};
    std::optional<std::size_t> stdin_size;
    if (command.stdin_text) stdin_size = command.stdin_text->size();
    CommandTrace trace(launch, stdin_size, CommandTrace::Placement::foreground);
    platform::Process child = [&] {
        try {
            return platform::Process::spawn(launch);
        } catch (const std::system_error& error) {
            trace.could_not_start(error.code());
            throw;
        }
    }();

    Outcome outcome;
    bool helpers_ok = true;
    {
        HelperThread stdout_reader([&] { drain(child.stdout_pipe(), outcome.stdout_bytes); });
        HelperThread stderr_reader([&] { drain(child.stderr_pipe(), outcome.stderr_bytes); });

        if (command.stdin_text) {
            HelperThread writer([&] {
                std::error_code ignored;  // e.g. the child exited without reading
                child.stdin_pipe().write_all(command.stdin_text->data(), command.stdin_text->size(), ignored);
                child.stdin_pipe().close();
            });
            helpers_ok = writer.join() && helpers_ok;
        }
        // Without stdin text the child reads end of file from here on.
        child.stdin_pipe().close();

        platform::ExitStatus status;
        try {
            status = child.wait();
        } catch (const std::system_error& error) {
            trace.could_not_wait(error.code());
            throw;
        }
        outcome.exit_code = status.code_or_minus_one();
        helpers_ok = stdout_reader.join() && helpers_ok;
        helpers_ok = stderr_reader.join() && helpers_ok;
        trace.ended(status, outcome.stdout_bytes, outcome.stderr_bytes);
    }
    if (!helpers_ok) throw ThreadEndedAbnormally("a reader or writer thread of the command ended abnormally");
    return outcome;
}

CollectedOutput wait_with_output(platform::Process& child) {
    CollectedOutput collected;
    bool helpers_ok = true;
    {
        HelperThread stderr_reader([&] { drain(child.stderr_pipe(), collected.stderr_bytes); });
        drain(child.stdout_pipe(), collected.stdout_bytes);
        collected.status = child.wait();
        helpers_ok = stderr_reader.join();
    }
    if (!helpers_ok) throw ThreadEndedAbnormally("the standard error reader of the child ended abnormally");
    return collected;
}

}  // namespace nv::harness

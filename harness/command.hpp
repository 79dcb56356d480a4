// A command for the CLI under test, and running it to completion: feed its
// standard input, drain both output streams at once, wait for its exit.
#pragma once

#include "common/home_environment.hpp"
#include "harness/trace.hpp"
#include "platform/byte_buffer.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nv::harness {

struct Command {
    std::string program;
    std::vector<std::string> args;
    std::vector<platform::EnvChange> env;  // applied in order; later wins
    std::optional<std::string> stdin_text;

    explicit Command(std::string program_path) : program(std::move(program_path)) {}
    Command& arg(std::string value) { args.push_back(std::move(value)); return *this; }
    Command& env_set(std::string name, std::string value) {
        env.push_back({std::move(name), std::move(value)});
        return *this;
    }
    Command& env_remove(std::string name) {
        env.push_back({std::move(name), std::nullopt});
        return *this;
    }
    // Every variable vesk finds its home by, pointed at `home`: the settings
    // of common::home_environment, so that a command and a poll child agree.
    Command& point_at_home(const std::filesystem::path& home) {
        for (auto& [name, value] : common::home_environment(home)) env_set(std::move(name), std::move(value));
        return *this;
    }
    Command& stdin_bytes(std::string text) { stdin_text = std::move(text); return *this; }
};

// How a child ended and everything it wrote: what run_to_completion and
// wait_with_output hand back. The captured streams are byte buffers that
// read like strings (compare, find, view); each grows in place, so a large
// output is never re-copied.
struct Outcome {
    platform::ExitStatus status;
    platform::ByteBuffer stdout_bytes;
    platform::ByteBuffer stderr_bytes;

    // The exit code, or -1 when the child ended without one.
    int exit_code() const { return status.code_or_minus_one(); }
    std::string stdout_text() const;  // lossy UTF-8
    std::string stderr_text() const;
};

// Throws std::system_error when the child cannot be started or waited for.
// A read error on an output pipe leaves that stream empty; a write error on
// standard input (a child that does not read it) is ignored. Throws
// ThreadEndedAbnormally when a helper thread itself fails.
Outcome run_to_completion(const Command& command);

namespace detail {
// How run_to_completion starts each helper thread; our own tests hand in
// one that fails, to see the error paths end instead of hanging. A helper
// that cannot start makes run_to_completion close the child's input (and
// any output left without a reader), join the helpers that did start, and
// throw what the start threw.
using StartHelper = std::function<platform::Thread(std::function<void()>)>;
Outcome run_to_completion(const Command& command, const StartHelper& start_helper);
}  // namespace detail

// Waits for a child started with piped standard output and standard error,
// reading both to their ends at the same time so neither pipe can fill up.
Outcome wait_with_output(platform::Process& child);

// A child's end as a test sees it: Process::wait, and Process::try_wait
// (empty while the child runs). A child that ended the way an interrupted
// program ends may have met the run's own interrupt; then the run ends here
// rather than a test judging that end (platform::settle_interrupted_child).
// Every wait of the harness for a child's end goes through one of these.
// Throws std::system_error as Process::wait and try_wait.
platform::ExitStatus wait_for_exit(platform::Process& child);
std::optional<platform::ExitStatus> exit_if_ended(platform::Process& child);

// Process::start and wait_for_exit with `trace` told when they fail (its
// "could not start" and "could not wait" lines); the error goes on.
platform::Process start_traced(const platform::StartOptions& launch, CommandTrace& trace);
platform::ExitStatus wait_traced(platform::Process& child, CommandTrace& trace);

struct ThreadEndedAbnormally : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace nv::harness

// Child processes on POSIX: started from the one long-lived starter thread
// (child_start.posix.cpp) so that none outlives us, with exactly the three
// pipe ends meant for it and nothing else (every pipe we create is
// close-on-exec), and default signal dispositions with an empty signal mask
// whatever our own process ignores or blocks (the runner blocks the interrupt
// signals in every thread, see interrupt.posix.cpp).
#include "platform/process.hpp"

#include "platform/child_start.posix.hpp"
#include "platform/child_stdio.hpp"
#include "platform/error.hpp"
#include "platform/thread.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>

extern char** environ;

namespace nv::platform {

namespace {

std::string_view env_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// A child's environment: the inherited entries the changes leave alone,
// pointed at where they are (never copied), then the changed ones. Only the
// entries a change sets are new strings.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<EnvChange>& changes) {
        auto changed = [&](std::string_view name) {
            return std::any_of(changes.begin(), changes.end(), [&](const EnvChange& c) { return c.name == name; });
        };
        for (char** entry = environ; entry && *entry; ++entry) {
            if (changes.empty() || !changed(env_name(*entry))) pointers_.push_back(*entry);
        }
        // Later changes to the same name win: only the last one counts, in
        // the order of the last ones.
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const auto later = std::find_if(changes.begin() + static_cast<std::ptrdiff_t>(i) + 1, changes.end(),
                                            [&](const EnvChange& c) { return c.name == changes[i].name; });
            if (later == changes.end() && changes[i].value) set_.push_back(changes[i].name + "=" + *changes[i].value);
        }
        for (std::string& entry : set_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    char* const* envp() const { return pointers_.data(); }

private:
    std::vector<std::string> set_;
    std::vector<char*> pointers_;
};

ExitStatus status_from_wait(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
    return status;
}

}  // namespace

std::string ExitStatus::describe() const {
    if (code) return "exit status: " + std::to_string(*code);
    const char* name = sigabbrev_np(signal);
    return "signal: " + std::to_string(signal) + (name ? std::string(" (SIG") + name + ")" : std::string());
}

Process Process::start(const StartOptions& launch) {
    Process process;
    // The child's ends stay open here only until the child has started.
    const ChildStdio stdio = pipe_child_stdio(launch, {&process.stdin_, &process.stdout_, &process.stderr_});
    posix::ChildPlan plan;
    for (int fd = 0; fd < 3; ++fd) {
        plan.streams[fd].mode = stdio.modes[fd];
        if (stdio.child_ends[fd].is_open()) plan.streams[fd].fd = static_cast<int>(stdio.child_ends[fd].native());
    }
    plan.own_process_group = launch.own_process_group;

    // execve takes `char* const[]` for the sake of old C code; it changes
    // nothing it is given, so the arguments are passed where they are.
    std::vector<char*> argv;
    argv.reserve(launch.args.size() + 2);
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const ChildEnvironment environment(launch.env);
    plan.program = launch.program.c_str();
    plan.argv = argv.data();
    plan.envp = environment.envp();

    pid_t pid = -1;
    process.ticket_ = register_child([&] {
        pid = launch.waited_for_on_this_thread ? posix::start_child_here(plan) : posix::start_child(plan);
        return static_cast<std::intptr_t>(pid);
    });
    process.id_ = pid;
    return process;
}

namespace {

// Waits until the child has ended without reaping it: its pid stays taken
// (a zombie) until the clean-up list has let go of it. False when it has
// not ended yet and `block` is false.
bool await_end(pid_t pid, bool block) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) < 0) {
        if (errno != EINTR) throw_last_os_error("waitid");
    }
    return info.si_pid != 0;
}

}  // namespace

void Process::reap() {
    int raw = 0;
    pid_t rc = -1;
    int error = 0;
    pid_t pid = static_cast<pid_t>(id_);
    // Off the clean-up list and reaped in one step, so a clean-up can never
    // signal a pid the system has given to someone else meanwhile.
    ticket_.release([&] {
        while ((rc = ::waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
        }
        error = errno;
    });
    if (rc < 0) throw std::system_error(error, std::system_category(), "waitpid");
    status_ = status_from_wait(raw);
}

void Process::release_to_reaper() noexcept {
    stdin_.close();
    stdout_.close();
    stderr_.close();
    if (id_ <= 0 || status_) return;
    // The child goes on by itself, still on the clean-up list; a detached
    // thread waits on this one pid so it does not stay a zombie once it ends.
    pid_t pid = static_cast<pid_t>(id_);
    id_ = -1;
    try {
        // The ticket is move-only and a thread's body is copyable: it is shared.
        auto ticket = std::make_shared<decltype(ticket_)>(std::move(ticket_));
        Thread::start("nv-reaper", [pid, ticket] {
            try {
                await_end(pid, true);
            } catch (...) {
                // Not ours to wait for any more: nothing to reap.
            }
            ticket->release([pid] {
                while (::waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
                }
            });
        });  // dropped unjoined: the thread goes on detached
    } catch (...) {
        // Without a thread the child stays unreaped until we exit: harmless.
    }
}

ExitStatus Process::wait() {
    if (status_) return *status_;
    await_end(static_cast<pid_t>(id_), true);
    reap();
    return *status_;
}

std::optional<ExitStatus> Process::try_wait() {
    if (status_) return status_;
    if (!await_end(static_cast<pid_t>(id_), false)) return std::nullopt;
    reap();
    return status_;
}

void Process::interrupt() {
    if (status_ || id_ <= 0) throw std::system_error(std::make_error_code(std::errc::no_such_process), "interrupt");
    if (::kill(static_cast<pid_t>(id_), SIGINT) != 0) throw_last_os_error("kill SIGINT");
}

void Process::kill() noexcept {
    if (status_ || id_ <= 0) return;
    ::kill(static_cast<pid_t>(id_), SIGKILL);
}

}  // namespace nv::platform

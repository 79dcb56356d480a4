// Child processes on POSIX: started from the one long-lived starter thread
// (child_start.posix.cpp) so that none outlives us, with exactly the three
// pipe ends meant for it and nothing else (every pipe we create is
// close-on-exec), and default signal dispositions with an empty signal mask
// whatever our own process ignores or blocks (the runner blocks the interrupt
// signals in every thread, see interrupt.posix.cpp).
#include "platform/process.hpp"

#include "platform/child_start.posix.hpp"
#include "platform/error.hpp"
#include "platform/thread.hpp"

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

// The inherited environment with the changes applied in order.
std::vector<std::string> build_environment(const std::vector<EnvChange>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    for (const EnvChange& change : changes) {
        std::erase_if(entries, [&](const std::string& e) { return env_name(e) == change.name; });
        if (change.value) entries.push_back(change.name + "=" + *change.value);
    }
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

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

Process Process::spawn(const LaunchOptions& launch) {
    // Child ends stay open in the parent only until the child has started.
    PipeEnd child_ends[3];
    Process process;
    posix::ChildPlan plan;
    const Stdio modes[3] = {launch.stdin_mode, launch.stdout_mode, launch.stderr_mode};
    PipeEnd* parent_ends[3] = {&process.stdin_, &process.stdout_, &process.stderr_};
    for (int fd = 0; fd < 3; ++fd) {
        using Kind = posix::ChildStream::Kind;
        switch (modes[fd]) {
        case Stdio::inherit:
            continue;
        case Stdio::null:
            plan.streams[fd].kind = Kind::null;
            continue;
        case Stdio::closed:
            plan.streams[fd].kind = Kind::closed;
            continue;
        case Stdio::piped:
            break;
        }
        PipePair pipe = make_pipe();
        if (fd == 0) {
            child_ends[fd] = std::move(pipe.read);
            *parent_ends[fd] = std::move(pipe.write);
        } else {
            child_ends[fd] = std::move(pipe.write);
            *parent_ends[fd] = std::move(pipe.read);
        }
        plan.streams[fd] = {Kind::from_fd, static_cast<int>(child_ends[fd].native())};
    }
    plan.own_process_group = launch.own_process_group;

    std::vector<std::string> argv_texts;
    argv_texts.push_back(launch.program);
    argv_texts.insert(argv_texts.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> env_texts = build_environment(launch.env);
    std::vector<char*> argv = pointers_to(argv_texts);
    std::vector<char*> envp = pointers_to(env_texts);
    plan.program = launch.program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();

    pid_t pid = -1;
    process.ticket_ = register_child([&] {
        pid = posix::start_child(plan);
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

#include "platform/child_start.posix.hpp"

#include "platform/thread.hpp"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace nv::platform::posix {

namespace {

// Runs in the child, which may share our memory until execve: system calls
// only. A step that fails writes its errno to `report` (close-on-exec, so
// the parent reads end of file once the program runs).
[[noreturn]] void become_program(const ChildPlan& plan, pid_t parent, int report) {
    const auto fail = [report](int code) {
        while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    };
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    // We ended between the fork and the line above: nobody would send it.
    if (::getppid() != parent) ::_exit(127);
    if (plan.own_process_group && ::setpgid(0, 0) != 0) fail(errno);
    for (int target = 0; target < 3; ++target) {
        const ChildStream& stream = plan.streams[target];
        switch (stream.mode) {
        case Stdio::inherit:
            break;
        case Stdio::piped:
            // Our pipe ends are close-on-exec; dup2 onto itself would keep the flag.
            if (stream.fd == target ? ::fcntl(target, F_SETFD, 0) != 0 : ::dup2(stream.fd, target) < 0) fail(errno);
            break;
        case Stdio::null: {
            const int null_fd = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
            if (null_fd < 0) fail(errno);
            if (null_fd != target) {
                if (::dup2(null_fd, target) < 0) fail(errno);
                ::close(null_fd);
            }
            break;
        }
        case Stdio::closed:
            ::close(target);
            break;
        }
    }
    // Default dispositions whatever we ignore (SIGPIPE) or handle, then the
    // empty mask: the interrupt signals are blocked in every thread of ours.
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    fail(errno);
    ::_exit(127);  // not reached
}

// Starts the child from the calling thread: its pid, or -1 with `error` set
// to the errno of the step that failed (the child's own steps included).
pid_t start_from_this_thread(const ChildPlan& plan, int& error) {
    // No handler of ours may run in the child while it shares our memory.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    // The child's report: through a pipe rather than the memory vfork
    // shares, which a sanitizer's vfork (a plain fork) does not.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return -1;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::vfork();
    if (pid == 0) become_program(plan, parent, report[1]);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        error = fork_error;
        return -1;
    }
    int child_error = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got != static_cast<ssize_t>(sizeof child_error)) child_error = 0;  // end of file: the program runs
    if (child_error != 0) {
        // The child has exited (exec failed): reap it so it leaves no zombie.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        error = child_error;
        return -1;
    }
    return pid;
}

pid_t started_or_throw(const ChildPlan& plan, pid_t pid, int error) {
    if (pid < 0) throw std::system_error(error, std::system_category(), "start " + std::string(plan.program));
    return pid;
}

struct Request {
    const ChildPlan* plan = nullptr;
    pid_t pid = -1;
    int error = 0;
    bool done = false;
};

// The one thread children are started from; it never ends.
class Starter {
public:
    static Starter& instance() {
        static Starter* starter = new Starter;  // never destroyed: its thread outlives main
        return *starter;
    }

    pid_t start(const ChildPlan& plan) {
        std::lock_guard one_at_a_time(callers_);
        std::unique_lock guard(lock_);
        if (!thread_started_) {
            Thread::start("nv-starter", [this] { serve(); });  // dropped unjoined: runs on, detached
            thread_started_ = true;
        }
        Request request;
        request.plan = &plan;
        pending_ = &request;
        wake_.notify_one();
        finished_.wait(guard, [&] { return request.done; });
        return started_or_throw(plan, request.pid, request.error);
    }

private:
    [[noreturn]] void serve() {
        for (;;) {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return pending_ != nullptr; });
            Request& request = *std::exchange(pending_, nullptr);
            request.pid = start_from_this_thread(*request.plan, request.error);
            request.done = true;
            finished_.notify_all();
        }
    }

    std::mutex callers_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    Request* pending_ = nullptr;
    bool thread_started_ = false;
};

}  // namespace

pid_t start_child(const ChildPlan& plan) { return Starter::instance().start(plan); }

pid_t start_child_here(const ChildPlan& plan) {
    int error = 0;
    const pid_t pid = start_from_this_thread(plan, error);
    return started_or_throw(plan, pid, error);
}

}  // namespace nv::platform::posix

// Interrupts on POSIX: SIGINT, SIGTERM and SIGHUP are blocked in every thread
// and taken by sigwait on a thread of their own, so the clean-up runs as
// ordinary code, never inside a signal handler. Children still start with
// an empty signal mask and default dispositions (process.posix.cpp).
#include "platform/interrupt.hpp"

#include "platform/interrupt_native.hpp"
#include "platform/thread.hpp"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nv::platform {

namespace native {

void stop_child(std::intptr_t pid) noexcept { ::kill(static_cast<pid_t>(pid), SIGKILL); }

void await_stopped_child(std::intptr_t pid) noexcept {
    // SIGKILL cannot be caught: the child is gone soon. Reaped here, so that
    // it is gone for everyone once we end too: nobody else can reap it any
    // more, since reaping waits for the clean-up list, which stays locked.
    while (::waitpid(static_cast<pid_t>(pid), nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool child_has_ended(std::intptr_t) noexcept { return false; }  // never handed over on POSIX
void close_child(std::intptr_t) noexcept {}
void stop_all_children() noexcept {}

}  // namespace native

namespace {

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

[[noreturn]] void take_interrupts(sigset_t signals) {
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {
    }
    native::mark_interrupted();
    // From here on a second interrupt ends the process at once: the default
    // action, unblocked on this thread only.
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int each : interrupt_signals) {
        if (sigismember(&signals, each)) ::sigaction(each, &default_action, nullptr);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    clean_up_run();
    // Ends the way the signal ends a program that does not handle it, so a
    // shell sees 128 + its number.
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

void handle_interrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        sigset_t signals;
        sigemptyset(&signals);
        for (int each : interrupt_signals) {
            // Ignored when we started (a background job, nohup): stays ignored.
            struct sigaction current{};
            if (::sigaction(each, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
            sigaddset(&signals, each);
        }
        ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        try {
            Thread::start("nv-interrupts", [signals] { take_interrupts(signals); });  // runs on, detached
        } catch (...) {
            // Nobody would take them: better the default action than none.
            ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
            throw;
        }
    });
}

}  // namespace nv::platform

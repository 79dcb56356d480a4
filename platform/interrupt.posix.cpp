// Interrupts on POSIX: SIGINT, SIGTERM and SIGHUP are blocked in every thread
// and taken by sigwait on a thread of their own, so the clean-up runs as
// ordinary code, never inside a signal handler. Children still start with
// an empty signal mask and default dispositions (process.posix.cpp).
#include "platform/interrupt.hpp"

#include "platform/interrupt_flag.hpp"
#include "platform/run_cleanup.hpp"
#include "platform/thread.hpp"

#include <csignal>
#include <mutex>
#include <thread>
#include <pthread.h>
#include <unistd.h>

namespace nv::platform {

bool ended_as_interrupted(const std::optional<int>& code, int signal) noexcept {
    return !code && (signal == SIGINT || signal == SIGTERM || signal == SIGHUP);
}

namespace {

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

int next_signal(const sigset_t& signals) {
    int signal = 0;
    while (::sigwait(&signals, &signal) != 0) {
    }
    return signal;
}

// Ends the way the signal ends a program that does not handle it, so a
// shell sees 128 + its number.
[[noreturn]] void end_as(int signal) {
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

[[noreturn]] void take_interrupts(sigset_t signals) {
    const int signal = next_signal(signals);
    interrupt_flag::mark_interrupted();
    // Tools send a second signal right behind the first (GNU timeout signals
    // us and then our whole group; CI agents terminate the process, then its
    // group), and a person presses Ctrl+C twice. The clean-up takes
    // milliseconds: a second signal lets it finish, but for no longer than
    // a person would wait, and then ends the run at once. Whatever the
    // clean-up does not get to dies with us all the same (children get
    // SIGKILL with us, child_start.posix.cpp) or is swept by the next run
    // (remove_stale_temp_dirs, tempdir.hpp).
    try {
        Thread::start("nv-second-signal", [signals, signal] {
            next_signal(signals);
            std::this_thread::sleep_for(second_interrupt_patience);
            end_as(signal);
        });  // dropped unjoined: runs on, detached
    } catch (...) {
        // Without that thread the second signal just waits for the clean-up.
    }
    clean_up_run();
    end_as(signal);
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
        interrupt_flag::mark_taking_interrupts();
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

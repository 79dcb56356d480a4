// Interrupts on Windows: the console calls our handler on a thread of its
// own for Ctrl+C, Ctrl+Break and a closed console window.
#include "platform/interrupt.hpp"

#include "platform/interrupt_flag.hpp"
#include "platform/run_cleanup.hpp"
#include "platform/windows.hpp"

#include <atomic>
#include <chrono>
#include <mutex>

namespace nv::platform {

namespace {

std::atomic<bool> interrupt_taken{false};

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        break;
    default:
        return FALSE;
    }
    // A second interrupt while the first is being handled (each comes on a
    // thread of its own) lets the clean-up go on only briefly. Whatever it
    // does not get to ends with us all the same: our children are in the
    // job, which ends them when our last handle on it goes, and the next
    // run sweeps the homes (remove_stale_temp_dirs, tempdir.hpp).
    if (interrupt_taken.exchange(true)) {
        ::Sleep(static_cast<DWORD>(second_interrupt_patience.count()));
        ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    }
    interrupt_flag::mark_interrupted();
    clean_up_run();
    // The exit code of a console program ended by Ctrl+C.
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void handle_interrupts() {
    static std::once_flag once;
    // A program started with Ctrl+C switched off (a new process group) keeps
    // it off; Ctrl+Break and closing the console still reach the handler.
    std::call_once(once, [] {
        interrupt_flag::mark_taking_interrupts();
        ::SetConsoleCtrlHandler(on_console_event, TRUE);
    });
}

bool ended_as_interrupted(const std::optional<int>& code, int) noexcept {
    return code && static_cast<DWORD>(*code) == static_cast<DWORD>(STATUS_CONTROL_C_EXIT);
}

}  // namespace nv::platform

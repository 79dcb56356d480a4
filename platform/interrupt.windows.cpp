// Interrupts on Windows: the console calls our handler on a thread of its
// own for Ctrl+C, Ctrl+Break and a closed console window. Every child we
// start is also put in one job object that kills its processes when its last
// handle closes, so children end with us even when we are killed ourselves.
#include "platform/interrupt.hpp"

#include "platform/interrupt_native.hpp"
#include "platform/windows.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace nv::platform {

namespace {

HANDLE as_handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// The job every child joins; null when the system would not make one.
HANDLE children_job() {
    static const HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (!made) return HANDLE{nullptr};
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            ::CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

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
    // run sweeps the homes (stale_homes.hpp).
    if (interrupt_taken.exchange(true)) {
        ::Sleep(static_cast<DWORD>(second_interrupt_patience.count()));
        ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    }
    native::mark_interrupted();
    clean_up_run();
    // The exit code of a console program ended by Ctrl+C.
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

namespace win {

bool join_children_job(HANDLE process) noexcept {
    const HANDLE job = children_job();
    return job && ::AssignProcessToJobObject(job, process);
}

}  // namespace win

namespace native {

void stop_child(std::intptr_t handle) noexcept { ::TerminateProcess(as_handle(handle), 1); }

void await_stopped_child(std::intptr_t handle, std::chrono::steady_clock::time_point give_up) noexcept {
    // Termination is asynchronous; the files a child holds are let go only
    // once it has ended. All children share the clean-up's one deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    ::WaitForSingleObject(as_handle(handle), static_cast<DWORD>(std::max<long long>(0, left.count())));
}

bool child_has_ended(std::intptr_t handle) noexcept {
    return ::WaitForSingleObject(as_handle(handle), 0) == WAIT_OBJECT_0;
}

void close_child(std::intptr_t handle) noexcept { ::CloseHandle(as_handle(handle)); }

void stop_all_children() noexcept {
    if (const HANDLE job = children_job()) ::TerminateJobObject(job, 1);
}

}  // namespace native

void handle_interrupts() {
    static std::once_flag once;
    // A program started with Ctrl+C switched off (a new process group) keeps
    // it off; Ctrl+Break and closing the console still reach the handler.
    std::call_once(once, [] {
        native::mark_taking_interrupts();
        ::SetConsoleCtrlHandler(on_console_event, TRUE);
    });
}

bool ended_as_interrupted(const std::optional<int>& code, int) noexcept {
    return code && static_cast<DWORD>(*code) == static_cast<DWORD>(STATUS_CONTROL_C_EXIT);
}

}  // namespace nv::platform

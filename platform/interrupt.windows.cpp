// Interrupts on Windows: the console calls our handler on a thread of its
// own for Ctrl+C, Ctrl+Break and a closed console window. Every child we
// start is also put in one job object that kills its processes when its last
// handle closes, so children end with us even when we are killed ourselves.
#include "platform/interrupt.hpp"

#include "platform/interrupt_native.hpp"
#include "platform/windows.hpp"

#include <atomic>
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
    // A second interrupt while the first is being handled ends us at once.
    if (interrupt_taken.exchange(true)) ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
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

void await_stopped_child(std::intptr_t handle) noexcept {
    // Termination is asynchronous; the files a child holds are let go only
    // once it has ended.
    ::WaitForSingleObject(as_handle(handle), 2000);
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
    std::call_once(once, [] { ::SetConsoleCtrlHandler(on_console_event, TRUE); });
}

}  // namespace nv::platform

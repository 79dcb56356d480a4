// Stopping the run's children on Windows. Every child we start is put in one
// job object that kills its processes when its last handle closes, so
// children end with us even when we are killed ourselves.
#include "platform/run_cleanup_native.hpp"
#include "platform/windows.hpp"

#include <algorithm>
#include <chrono>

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

}  // namespace nv::platform

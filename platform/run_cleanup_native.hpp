// What the clean-up list needs from each platform (run_cleanup.posix.cpp,
// run_cleanup.windows.cpp); used only by run_cleanup.common.cpp. A
// `_native.hpp` header always means this: what each platform provides its
// common part, in namespace native.
#pragma once

#include <chrono>
#include <cstdint>

namespace nv::platform::native {

// Ends a child by force; errors (a child that has ended) are ignored.
void stop_child(std::intptr_t native) noexcept;
// Waits (on Windows until `give_up` at most) for a child that was told to
// stop, so that it no longer writes or holds files when its directory is
// removed; on POSIX it is reaped (SIGKILL cannot be held off), so that it is
// gone for good once we end.
void await_stopped_child(std::intptr_t native, std::chrono::steady_clock::time_point give_up) noexcept;
// Whether a child has ended (Windows: its handle is signalled).
bool child_has_ended(std::intptr_t native) noexcept;
// Releases what the list owns of a handed-over child (Windows: the handle).
void close_child(std::intptr_t native) noexcept;
// Whatever else stops all children at once (Windows: the job object).
void stop_all_children() noexcept;

}  // namespace nv::platform::native

// The interrupt flag, the same everywhere.
#include "platform/interrupt.hpp"

#include "common/deadline.hpp"
#include "platform/interrupt_flag.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace nv::platform {

namespace {

std::atomic<bool> interrupt_seen{false};
std::atomic<bool> taking_interrupts{false};

// How long a child's interrupted end waits for the run's own interrupt: the
// signal reached both at once, our interrupt thread only has to wake up.
constexpr auto shared_interrupt_window = std::chrono::seconds(2);

}  // namespace

bool interrupted() noexcept { return interrupt_seen.load(); }

void settle_interrupted_child(const std::optional<int>& code, int signal) {
    if (!taking_interrupts.load() || !ended_as_interrupted(code, signal)) return;
    if (common::wait_until(interrupted, shared_interrupt_window, std::chrono::milliseconds(5)))
        wait_for_interrupted_end();
}

namespace interrupt_flag {
// Called by the interrupt thread (interrupt.posix.cpp / interrupt.windows.cpp).
void mark_interrupted() noexcept { interrupt_seen.store(true); }
void mark_taking_interrupts() noexcept { taking_interrupts.store(true); }
}  // namespace interrupt_flag

void wait_for_interrupted_end() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace nv::platform

// The interrupt flag's setters, which interrupt.common.cpp defines and the
// interrupt thread of each platform (interrupt.posix.cpp,
// interrupt.windows.cpp) calls. (A `_native.hpp` header is the other way
// round: what each platform provides its common part.)
#pragma once

namespace nv::platform::interrupt_flag {
// Sets the flag that `interrupted` reads.
void mark_interrupted() noexcept;
// Notes that this process takes interrupts (handle_interrupts has run).
void mark_taking_interrupts() noexcept;
}  // namespace nv::platform::interrupt_flag

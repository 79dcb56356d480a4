// POSIX terminals take colour as escape sequences (see the terminal
// description reader); there are no console attributes to change.
#include "platform/console_colour.hpp"

namespace nv::platform {

ConsoleColour::ConsoleColour() noexcept : original_attributes_(0) {}

void ConsoleColour::set_foreground(int) noexcept {}

void ConsoleColour::restore() noexcept {}

bool escape_sequences_reach_terminal() noexcept { return true; }

}  // namespace nv::platform

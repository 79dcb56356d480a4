// Text colour through the Windows console's character attributes, for
// consoles that do not understand escape sequences. Elsewhere, and whenever
// standard output is not a console, every call has no effect.
#pragma once

#include <cstdint>

namespace nv::platform {

class ConsoleColour {
public:
    // Reads the console's current attributes so they can be restored later;
    // white on black when they cannot be read.
    ConsoleColour() noexcept;

    // Sets the foreground to a colour number in the usual terminal order
    // (1 red, 2 green, 3 yellow, 4 blue, ...; 8-15 the bright ones), keeping
    // the background read at set-up.
    void set_foreground(int colour_number) noexcept;

    // Puts back the attributes read at set-up.
    void restore() noexcept;

private:
    // Unused where there is no console to restore.
    [[maybe_unused]] std::uint16_t original_attributes_;
};

// Whether escape sequences written to standard output will show as colour
// rather than as text. On a Windows console that does not interpret them
// yet (consoles before Windows 10 1511, or with the mode off), this turns
// virtual-terminal processing on, and says no when the console refuses, so
// the caller falls back to the attributes above. Standard output that is
// not a console (a pipe, a file, mintty's pseudo terminal) and every POSIX
// terminal takes the sequences as they are: yes.
bool escape_sequences_reach_terminal() noexcept;

}  // namespace nv::platform

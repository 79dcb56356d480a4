#include "platform/console_colour.hpp"

#include "platform/windows.hpp"

namespace nv::platform {

namespace {

constexpr WORD white_on_black = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr WORD foreground_bits = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;

// Terminal colour numbers carry red in bit 0 and blue in bit 2; the console
// has them the other way round (red 4, green 2, blue 1). Bit 3 is "bright".
WORD console_foreground(int colour_number) {
    WORD bits = 0;
    if (colour_number & 1) bits |= FOREGROUND_RED;
    if (colour_number & 2) bits |= FOREGROUND_GREEN;
    if (colour_number & 4) bits |= FOREGROUND_BLUE;
    if (colour_number & 8) bits |= FOREGROUND_INTENSITY;
    return bits;
}

// The handle belongs to the process, not to us: it is never closed here.
// SetConsoleTextAttribute simply fails when standard output is a file or a
// pipe, which is the "no effect" we want.
HANDLE stdout_handle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

}  // namespace

ConsoleColour::ConsoleColour() noexcept : original_attributes_(white_on_black) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(stdout_handle(), &info)) original_attributes_ = info.wAttributes;
}

void ConsoleColour::set_foreground(int colour_number) noexcept {
    const WORD attributes =
        static_cast<WORD>((original_attributes_ & ~foreground_bits) | console_foreground(colour_number));
    SetConsoleTextAttribute(stdout_handle(), attributes);
}

void ConsoleColour::restore() noexcept { SetConsoleTextAttribute(stdout_handle(), original_attributes_); }

bool escape_sequences_reach_terminal() noexcept {
    DWORD mode = 0;
    if (!GetConsoleMode(stdout_handle(), &mode)) return true;  // not a console: the bytes go on unchanged
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    return SetConsoleMode(stdout_handle(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace nv::platform

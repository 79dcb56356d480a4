// The escape sequences a terminal description gives for setting the text
// colour and for going back to normal text.
#pragma once

#include <optional>
#include <string>

#include "runner/colour/terminfo.hpp"

namespace nv::runner::colour {

class TerminalColours {
public:
    explicit TerminalColours(const TerminfoDescription& description);

    // The sequence that sets the foreground to `colour_number`: setaf
    // expanded with the number, but only when the description has both setaf
    // and setab and more colours than the number. Empty otherwise, or when
    // setaf cannot be expanded.
    std::string foreground(int colour_number) const;

    // sgr0, or else sgr with every attribute off, or else op, expanded (the
    // text as written when it cannot be); empty when the description has
    // none of them.
    const std::string& reset() const { return reset_; }

private:
    std::optional<std::string> setaf_;
    int colours_ = 0;
    std::string reset_;
};

// The description used under mintty when no terminfo file is found:
// setaf ESC "[3" number "m", reset ESC "[0m", eight colours.
TerminfoDescription mintty_description();

}  // namespace nv::runner::colour

#include "runner/colour/terminal_colours.hpp"

#include "runner/colour/parameterized_string.hpp"

namespace nv::runner::colour {

namespace {

// The expanded sequence with padding delays removed. A setaf that misuses
// the parameter language gives nothing: the text is then simply not
// coloured, rather than garbage written to the terminal.
std::string expand_or_empty(std::string_view capability, std::span<const CapParameter> parameters) {
    try {
        return strip_padding(expand_parameterized(capability, parameters));
    } catch (const ExpansionError&) {
        return {};
    }
}

// A reset that misuses the language (a stray '%', as in some old
// descriptions) is sent as written: leaving the terminal coloured would be
// worse than a sequence the terminal may well understand.
std::string expand_or_raw(std::string_view capability) {
    try {
        return strip_padding(expand_parameterized(capability));
    } catch (const ExpansionError&) {
        return strip_padding(capability);
    }
}

}  // namespace

TerminalColours::TerminalColours(const TerminfoDescription& description) {
    auto setaf = description.string(StringCap::setaf);
    if (setaf && description.string(StringCap::setab)) setaf_ = std::string(*setaf);
    colours_ = description.number(NumberCap::colors).value_or(0);

    for (StringCap cap : {StringCap::sgr0, StringCap::sgr, StringCap::op}) {
        if (auto reset = description.string(cap)) {
            reset_ = expand_or_raw(*reset);
            break;
        }
    }
}

std::string TerminalColours::foreground(int colour_number) const {
    if (!setaf_ || colour_number < 0 || colours_ <= colour_number) return {};
    const CapParameter parameter{std::int32_t{colour_number}};
    return expand_or_empty(*setaf_, std::span(&parameter, 1));
}

TerminfoDescription mintty_description() {
    TerminfoDescription description;
    description.names = {"mintty", "built-in description for mintty"};
    description.numbers.resize(static_cast<std::size_t>(NumberCap::colors) + 1);
    description.numbers[static_cast<std::size_t>(NumberCap::colors)] = 8;
    description.strings.resize(static_cast<std::size_t>(StringCap::setab) + 1);
    description.strings[static_cast<std::size_t>(StringCap::setaf)] = "\x1b[3%p1%dm";
    description.strings[static_cast<std::size_t>(StringCap::setab)] = "\x1b[4%p1%dm";
    description.strings[static_cast<std::size_t>(StringCap::sgr0)] = "\x1b[0m";
    return description;
}

}  // namespace nv::runner::colour

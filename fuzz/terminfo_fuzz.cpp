// The compiled terminal-description reader, and everything the runner does
// with a description it has read: the colour sequences, which expand its
// parameterized strings.
//
// Input: the bytes of a compiled description (seeds: files of the system's
// terminfo database, copied in by the fuzz scripts).
//
// Properties: a damaged file ends in TerminfoFormatError and nothing else;
// a description that was read yields colour sequences without failing.
#include "fuzz_input.hpp"

#include "runner/colour/parameterized_string.hpp"
#include "runner/colour/terminal_colours.hpp"
#include "runner/colour/terminfo.hpp"

using namespace nv::runner::colour;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TerminfoDescription description;
    try {
        description = parse_terminfo(nv::fuzz::as_text(data, size));
    } catch (const TerminfoFormatError& error) {
        if (std::string_view(error.what()).empty()) nv::fuzz::property_broken("a format error without a message");
        return 0;
    }
    // Reading back every capability the runner asks for.
    (void)description.number(NumberCap::colors);
    for (StringCap cap : {StringCap::sgr0, StringCap::sgr, StringCap::op, StringCap::setaf, StringCap::setab})
        (void)description.string(cap);

    const TerminalColours colours(description);
    for (int colour = 0; colour < 16; ++colour) (void)colours.foreground(colour);
    (void)colours.reset();

    // Every string the file holds, expanded as a capability would be: a bad
    // one must end in ExpansionError, never in anything else.
    const CapParameter parameters[] = {std::int32_t{1}, std::int32_t{-7}, std::string("text")};
    for (const auto& text : description.strings) {
        if (!text) continue;
        try {
            (void)expand_parameterized(*text, parameters);
        } catch (const ExpansionError&) {
        }
        (void)strip_padding(*text);
    }
    return 0;
}

// Writing one piece of report text in colour.
//
// Two ways reach a terminal: escape sequences from a terminal description
// (found through TERM, or the built-in one under mintty), or the Windows
// console's text attributes. make_colour_writer picks, in that order.
#pragma once

#include <memory>
#include <string_view>

#include "runner/colour/terminfo.hpp"
#include "runner/environment.hpp"
#include "runner/output/output.hpp"

namespace nv::runner::colour {

// Colour numbers in the usual terminal order.
enum class Colour { red = 1, green = 2, yellow = 3 };

class ColourWriter {
public:
    virtual ~ColourWriter() = default;
    // Sets the foreground, writes `piece`, resets; the piece has reached
    // `out` when this returns. Throws std::system_error as `out` does.
    virtual void write(Output& out, std::string_view piece, Colour colour) = 0;
};

// Colours through a description's escape sequences, written with the piece
// in one write.
std::unique_ptr<ColourWriter> make_escape_colour_writer(const TerminfoDescription& description);

// Colours through the console's text attributes (no effect off Windows or
// when standard output is not a console).
std::unique_ptr<ColourWriter> make_console_colour_writer();

// TERM's description when TERM is set and its file is found; else the
// built-in description when MSYSCON is "mintty.exe"; else the console.
std::unique_ptr<ColourWriter> make_colour_writer(const EnvLookup& env);

}  // namespace nv::runner::colour

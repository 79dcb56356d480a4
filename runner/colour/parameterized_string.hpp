// Expansion of a terminal description's parameterized strings: the small
// stack language behind "%" in capabilities such as setaf ("\E[3%p1%dm").
//
//   %%          a literal "%"
//   %p1..%p9    push a parameter
//   %{nn}       push an integer constant; %'c' pushes a character constant
//   %d %o %x %X %s, with printf flags/width/precision (%:-5d, %02x, %.3s):
//               pop and print; %c pops and prints one character
//   %l          pop a string, push its length
//   %+ %- %* %/ %m  %& %| %^  %= %< %>  %A %O   binary operators on the two
//               top values (the deeper one is the left operand)
//   %! %~       logical and bitwise not
//   %i          add one to the first two parameters (one-based coordinates)
//   %Pa..%Pz %PA..%PZ / %ga..%gZ   set / get a variable
//   %? c %t then %e c2 %t then2 %e else %;   conditionals, with else-if chains
//
// Arithmetic is 32-bit and wraps; division or remainder by zero gives 0.
// Popping an empty stack gives 0, a string used as a number counts as 0 and
// a number used as a string is printed in decimal, as terminal libraries
// are lenient, so a sloppy description still produces something usable.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nv::runner::colour {

// A parameter or a value on the expansion stack: a number or a string.
struct CapParameter {
    CapParameter() = default;
    CapParameter(std::int32_t value) : number(value) {}
    CapParameter(std::string value) : is_text(true), text(std::move(value)) {}

    bool operator==(const CapParameter&) const = default;

    bool is_text = false;
    std::int32_t number = 0;
    std::string text;
};

// A capability string that uses the language wrongly (an unknown "%" code, a
// bad parameter number, an unterminated constant).
class ExpansionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Expands `capability` with up to nine parameters (missing ones count as 0).
// Throws ExpansionError.
std::string expand_parameterized(std::string_view capability, std::span<const CapParameter> parameters = {});

// Removes padding delays ("$<5>", "$<2.5*/>"). They only matter to hardware
// terminals on slow lines; we never pause, and the text must not reach a
// terminal literally.
std::string strip_padding(std::string_view sequence);

}  // namespace nv::runner::colour

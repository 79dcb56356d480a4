// A compiled terminal description: the binary terminfo format, in its legacy
// layout (magic 0432, 16-bit numbers) and its extended-number layout (magic
// 01036, 32-bit numbers). Only the standard capabilities are kept; the
// user-defined section that may follow the string table is not needed for
// colours and is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nv::runner::colour {

// Positions of the capabilities we use in the format's fixed tables.
enum class NumberCap : std::size_t { colors = 13 };
enum class StringCap : std::size_t { sgr0 = 39, sgr = 131, op = 297, setaf = 359, setab = 360 };

// A file that is not a compiled terminal description, or is cut short.
class TerminfoFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TerminfoDescription {
    // The names line split at '|': the primary name first, the long
    // description last.
    std::vector<std::string> names;
    std::vector<bool> booleans;
    // Absent and cancelled values are empty.
    std::vector<std::optional<std::int32_t>> numbers;
    std::vector<std::optional<std::string>> strings;

    std::optional<std::int32_t> number(NumberCap cap) const;
    std::optional<std::string_view> string(StringCap cap) const;
};

// Reads a whole compiled description. Throws TerminfoFormatError with a
// message that says what is wrong.
TerminfoDescription parse_terminfo(std::string_view bytes);

}  // namespace nv::runner::colour

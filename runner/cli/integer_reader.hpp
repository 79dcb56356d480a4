// The one reader for the unsigned decimal numbers the runner accepts from its
// command line and its environment (thread counts, seeds, durations, sizes).
//
// Accepted: one or more ASCII digits with an optional leading "+". Nothing
// else: no blanks, no sign "-", no other bases. The error texts are shown to
// the user inside larger messages, so they are fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace nv::runner::cli {

enum class IntegerError { empty, invalid_digit, too_large };

// "cannot parse integer from empty string", "invalid digit found in string"
// or "number too large to fit in target type".
std::string_view message_of(IntegerError error);

struct IntegerReading {
    std::uint64_t value = 0;            // valid when error is empty
    std::optional<IntegerError> error;

    bool ok() const { return !error; }
};

// Reads `text` as a number no larger than `largest`. The digits are read left
// to right and the first problem met is the one reported.
IntegerReading read_unsigned(std::string_view text, std::uint64_t largest);

inline IntegerReading read_u64(std::string_view text) {
    return read_unsigned(text, std::numeric_limits<std::uint64_t>::max());
}

// A number of the machine's word size (thread counts, byte sizes).
inline IntegerReading read_word(std::string_view text) {
    return read_unsigned(text, std::numeric_limits<std::size_t>::max());
}

}  // namespace nv::runner::cli

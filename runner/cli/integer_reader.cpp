#include "runner/cli/integer_reader.hpp"

namespace nv::runner::cli {

std::string_view message_of(IntegerError error) {
    switch (error) {
    case IntegerError::empty: return "cannot parse integer from empty string";
    case IntegerError::invalid_digit: return "invalid digit found in string";
    case IntegerError::too_large: return "number too large to fit in target type";
    }
    return "invalid digit found in string";
}

IntegerReading read_unsigned(std::string_view text, std::uint64_t largest) {
    if (text.empty()) return {0, IntegerError::empty};
    // A lone "+" has a sign but no digits: that is a bad digit, not an empty
    // string.
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return {0, IntegerError::invalid_digit};

    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return {0, IntegerError::invalid_digit};
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (largest - digit) / 10) return {0, IntegerError::too_large};
        value = value * 10 + digit;
    }
    return {value, std::nullopt};
}

}  // namespace nv::runner::cli

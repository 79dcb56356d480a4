#include "runner/report/number_format.hpp"

#include <array>
#include <charconv>
#include <system_error>

namespace nv::runner {

namespace {

// Whole seconds plus the fraction, so that a duration of whole seconds comes
// out exactly whole however long it is.
double to_seconds(std::chrono::nanoseconds time) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(time);
    const auto rest = time - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

template <typename... Format>
std::string format_double(double value, Format... format) {
    // Large enough for any double in fixed notation (about 310 digits).
    std::array<char, 400> buffer;
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
    if (error != std::errc()) return "0";  // cannot happen with this buffer
    return std::string(buffer.data(), end);
}

}  // namespace

std::string test_time_text(std::chrono::nanoseconds time) {
    return format_double(to_seconds(time), std::chars_format::fixed, 3) + "s";
}

std::string suite_time_text(std::chrono::nanoseconds time) {
    return format_double(to_seconds(time), std::chars_format::fixed, 2) + "s";
}

std::string seconds_number(std::chrono::nanoseconds time) {
    // Fixed notation without a precision is the shortest round-trip form.
    return format_double(to_seconds(time), std::chars_format::fixed);
}

}  // namespace nv::runner

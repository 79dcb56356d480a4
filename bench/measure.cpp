/*
 * Reduces the bench's raw samples to figures and turns those into text for its table. Samples
 * become a median or, paired by position, ratios; the formatters then pick a unit by size. spread
 * takes a formatter as a function pointer, so one routine serves different kinds of value. Nothing
 * is kept between calls.
 */
#include "bench/measure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace nv::bench {

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Sorts its own copy, so the caller's samples stay in round order. An even count averages the
// middle two: 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values) {
    if (values.empty()) throw std::invalid_argument("median of no values");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> ratios_of(const std::vector<double>& ours, const std::vector<double>& yardstick) {
    std::vector<double> ratios;
    // Pairs by index, so both vectors must list the same rounds in the same order; extra entries
    // of the longer one are ignored.
    for (std::size_t i = 0; i < ours.size() && i < yardstick.size(); ++i) ratios.push_back(ours[i] / yardstick[i]);
    return ratios;
}

std::string spread(const std::vector<double>& values, std::string (*format)(double)) {
    // Needs at least one value, since both iterators are dereferenced.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return format(*low) + " .. " + format(*high);
}

namespace {

std::string printed(const char* pattern, double value) {
    char text[64];
    // Text beyond 63 characters would be cut off.
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

std::string format_seconds(double seconds) {
    // The unit follows the size; the sign (a negative span) stays.
    const double size = std::fabs(seconds);
    // The unit is chosen before rounding, so 0.999999 s prints as 1000.00 ms.
    if (size >= 1) return printed("%.3f s", seconds);
    if (size >= 1e-3) return printed("%.2f ms", seconds * 1e3);
    return printed("%.1f us", seconds * 1e6);
}

std::string format_bytes(double bytes) {
    if (bytes >= 1024.0 * 1024 * 1024) return printed("%.2f GiB", bytes / (1024.0 * 1024 * 1024));
    return printed("%.1f MiB", bytes / (1024.0 * 1024));
}

std::string format_ratio(double ratio) { return printed("%.3f", ratio); }

std::string format_rate(double bytes_per_second) {
    // Slow pipes (under wine, a few hundredths of a GiB/s) in MiB/s, so that
    // their figures keep three digits.
    if (bytes_per_second < 0.1 * 1024 * 1024 * 1024) return printed("%.1f MiB/s", bytes_per_second / (1024.0 * 1024));
    return printed("%.2f GiB/s", bytes_per_second / (1024.0 * 1024 * 1024));
}

}  // namespace nv::bench
